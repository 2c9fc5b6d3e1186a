#include "releases/file_check.h"

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "releases/release_reader.h"
#include "releases/releases.h"

namespace kyp {
namespace {

const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kAbcUpper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
const std::string kAbcMixed = "Ba7816bF8f01CFEA414140de5dae2223b00361a396177a9cb410ff61f20015Ad";

// What is stated must be met exactly, digests in any case; what isn't stated
// is met by any file.
TEST(FileCheck, Fits) {
  struct {
    const char* name;
    fileCheck check;
    int64_t size;
    std::string digest;
    bool sizeFits, digestFits;
  } cases[] = {
      {"nothing stated", {}, 3, kAbcDigest, true, true},
      {"both as measured", {3, kAbcDigest}, 3, kAbcDigest, true, true},
      {"stated in capitals", {3, kAbcUpper}, 3, kAbcDigest, true, true},
      {"stated in mixed case", {3, kAbcMixed}, 3, kAbcDigest, true, true},
      {"measured in capitals", {3, kAbcDigest}, 3, kAbcUpper, true, true},
      {"size one more", {4, ""}, 3, kAbcDigest, false, true},
      {"size one less", {2, ""}, 3, kAbcDigest, false, true},
      {"size 0 of an empty file", {0, ""}, 0, kAbcDigest, true, true},
      {"negative size", {-1, ""}, 0, kAbcDigest, false, true},
      {"last digit differs",
       {std::nullopt, kAbcDigest.substr(0, 63) + "c"},
       3,
       kAbcDigest,
       true,
       false},
      {"one digit short", {std::nullopt, kAbcDigest.substr(0, 63)}, 3, kAbcDigest, true, false},
      {"one digit long", {std::nullopt, kAbcDigest + "0"}, 3, kAbcDigest, true, false},
      // Case folds letters only: '@' is 'A' - 1 and '`' is 'a' - 1.
      {"not hex, a letter's neighbour",
       {std::nullopt, "@" + kAbcDigest.substr(1)},
       3,
       "`" + kAbcDigest.substr(1),
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.check.sizeFits(c.size), c.sizeFits);
    EXPECT_EQ(c.check.digestFits(c.digest), c.digestFits);
  }
}

// The whole text as one piece.
class textSource : public byteSource {
 public:
  explicit textSource(std::string text) : text_(std::move(text)) {}
  result<std::string_view> next() override { return std::exchange(text_view_, {}); }

 private:
  std::string text_;
  std::string_view text_view_ = text_;
};

// The well-formed check of the newest firmware in index, as "size:digest"
// ("-" for none); the reader's error where it fails.
std::string checkOfNewestFirmware(const std::string& index) {
  textSource source(index);
  releases read;
  if (error err = readReleases(source, read)) return "error: " + err.text();
  const release* latest = newest(read.Firmware);
  if (!latest) return "none";
  const fileCheck c = latest->Check.wellFormed();
  return (c.Size ? std::to_string(*c.Size) : "-") + ":" +
         (c.Sha256.empty() ? "-" : c.Sha256.substr(0, 4));
}

// Only well-formed values count, and a value of another type or form is no
// error: the updater skips these keys and reads the index as before.
TEST(FileCheck, Reading) {
  struct {
    const char* name;
    std::string index;
    std::string want;
  } cases[] = {
      {"both", R"({"firmware": [{"file": "a", "size": 3, "sha256": ")" + kAbcDigest + R"("}]})",
       "3:ba78"},
      {"of the newest release only",
       R"({"firmware": [{"date": "2", "size": 9}, {"date": "1", "size": 3, "sha256": ")" +
           kAbcDigest + R"("}]})",
       "9:-"},
      {"keys in capitals, digest in capitals",
       R"({"firmware": [{"SIZE": 0, "Sha256": ")" + kAbcUpper + R"("}]})", "0:BA78"},
      {"values of the wrong type or form",
       R"({"firmware": [{"size": "3", "sha256": 12}, {"size": -1, "sha256": "abc"}]})", "-:-"},
      {"a size beyond int64, a fraction, an object",
       R"({"firmware": [{"size": 99999999999999999999, "sha256": {"a": [1]}}, {"size": 2.5}]})",
       "-:-"},
      {"a digest one digit too long", R"({"firmware": [{"sha256": ")" + kAbcDigest + R"(0"}]})",
       "-:-"},
      {"a digest with one digit not hex",
       R"({"firmware": [{"sha256": ")" + kAbcDigest.substr(0, 63) + R"(g"}]})", "-:-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkOfNewestFirmware(c.index), c.want);
  }
}

// Those who check must tell a malformed value from an absent one: the
// field that is stated but can't be met is named, the later value counting.
TEST(FileCheck, NamesAMalformedField) {
  struct {
    const char* name;
    std::string release;
    std::string want;
  } cases[] = {
      {"none stated", R"({"date": "d"})", ""},
      {"both well formed", R"({"size": 0, "sha256": ")" + kAbcUpper + R"("})", ""},
      {"size as a string", R"({"size": "6"})", "size"},
      {"size beyond int64", R"({"size": 1e30})", "size"},
      {"size with a fraction", R"({"size": 6.5})", "size"},
      {"size below 0", R"({"size": -1})", "size"},
      {"size true", R"({"size": true})", "size"},
      {"size null leaves it absent", R"({"size": null})", ""},
      {"a later well-formed size counts", R"({"size": "6", "size": 6})", ""},
      {"a later malformed size counts", R"({"size": 6, "Size": "6"})", "size"},
      {"digest too short", R"({"sha256": "deadbeef"})", "sha256"},
      {"digest not hex", R"({"sha256": ")" + kAbcDigest.substr(0, 63) + R"(g"})", "sha256"},
      {"digest as a number", R"({"sha256": 12})", "sha256"},
      {"digest as an object", R"({"sha256": {}})", "sha256"},
      {"a later digest counts", R"({"sha256": 12, "sha256": ")" + kAbcMixed + R"("})", ""},
      {"size named first", R"({"sha256": "x", "size": -2})", "size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string index = R"({"firmware": [)" + c.release + "]}";
    textSource source(index);
    releases read;
    ASSERT_FALSE(readReleases(source, read));
    ASSERT_EQ(read.Firmware.size(), 1u);
    EXPECT_EQ(read.Firmware[0].Check.malformedKey(), c.want);
  }
}

}  // namespace
}  // namespace kyp
