/*
 * Tests the checks from both ends. Reading runs index texts through the real reader, newest and
 * checkOf, and compares a short summary of the result; Verifying hands ready-made checks to
 * verifyFile, with one small file on disk.
 */
#include "file_checks.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "releases/release_reader.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

// The SHA-256 of the three bytes "abc", which Verifying writes to its file.
const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The whole text as one piece.
class textSource : public byteSource {
 public:
  explicit textSource(std::string text) : text_(std::move(text)) {}
  // Hands out the whole text once and leaves an empty view behind, so the next call returns an
  // empty piece, the end of the source.
  result<std::string_view> next() override { return std::exchange(text_view_, {}); }

 private:
  std::string text_;
  // Must stay declared after text_: members are initialised in the order of their declaration, and
  // this one views the other's bytes.
  std::string_view text_view_ = text_;
};

// The check of the newest firmware in index, as "size:digest" ("-" for none);
// the reader's error where it fails.
std::string checkOfNewestFirmware(const std::string& index) {
  textSource source(index);
  releases read;
  if (error err = readReleases(source, read)) return "error: " + err.text();
  const release* latest = newest(read.Firmware);
  if (!latest) return "none";
  const fileCheck c = checkOf(*latest);
  // Four digits are enough to recognise the digest, so size 3 with kAbcDigest reads "3:ba78".
  return (c.Size ? std::to_string(*c.Size) : "-") + ":" +
         (c.Sha256.empty() ? "-" : c.Sha256.substr(0, 4));
}

// Only well-formed values count, and a value of another type or form is no
// error: the updater skips these keys and reads the index as before.
TEST(FileChecks, Reading) {
  struct {
    const char* name;
    std::string index;
    // The newest release counts alone: "9:-" shows that it doesn't borrow the older one's digest.
    // "0:ba78" keeps a size of 0 apart from none, "-". Where two releases have no date, both are
    // malformed, so the result is the same whichever newest picks.
    std::string want;
  } cases[] = {
      {"both", R"({"firmware": [{"file": "a", "size": 3, "sha256": ")" + kAbcDigest + R"("}]})",
       "3:ba78"},
      {"of the newest release only",
       R"({"firmware": [{"date": "2", "size": 9}, {"date": "1", "size": 3, "sha256": ")" +
           kAbcDigest + R"("}]})",
       "9:-"},
      {"keys in capitals, digest in capitals",
       R"({"firmware": [{"SIZE": 0, "Sha256": "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}]})",
       "0:ba78"},
      {"values of the wrong type or form",
       R"({"firmware": [{"size": "3", "sha256": 12}, {"size": -1, "sha256": "abc"}]})", "-:-"},
      {"a size beyond int64, a fraction, an object",
       R"({"firmware": [{"size": 99999999999999999999, "sha256": {"a": [1]}}, {"size": 2.5}]})",
       "-:-"},
      {"a digest one digit too long", R"({"firmware": [{"sha256": ")" + kAbcDigest + R"(0"}]})",
       "-:-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkOfNewestFirmware(c.index), c.want);
  }
}

TEST(FileChecks, Verifying) {
  testing::tempDir dir;
  testing::writeFile(dir / "f", "abc");
  struct {
    const char* name;
    fileCheck check;
    // The wrong size comes with the right digest, so only the size can be what fails. The digest
    // case gives no size, or a mismatch there would end the check before the digest is reached.
    std::string error;
  } cases[] = {
      {"both match", {3, kAbcDigest}, ""},
      {"size", {4, kAbcDigest}, "kyp-fw-1.bin: size 3, the index says 4"},
      {"digest",
       {std::nullopt, std::string(64, '0')},
       "kyp-fw-1.bin: sha256 " + kAbcDigest + ", the index says " + std::string(64, '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file on disk is "f", so the wanted texts also prove that a mismatch names the display
    // name, not the path.
    EXPECT_EQ(verifyFile(dir / "f", "kyp-fw-1.bin", c.check).text(), c.error);
  }
}

}  // namespace
}  // namespace kyp
