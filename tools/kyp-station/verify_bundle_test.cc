/*
 * Reads a three-byte file once through readBundle, then checks those same bytes against several
 * index entries and compares the exact error text, where an empty text means a match.
 */
#include "verify_bundle.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string upper(std::string text) {
  // toupper is undefined for negative values, which a plain char may hold, hence the cast.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(VerifyBundle, ComparesWithWhatTheIndexStates) {
  testing::tempDir dir;
  testing::writeFile(dir / "f", "abc");
  const result<bundleBytes> bytes = readBundle(dir / "f");
  ASSERT_TRUE(bytes.ok()) << bytes.err().text();
  struct {
    const char* name;
    // A missing size or an empty digest states nothing and so can't mismatch.
    fileCheck check;
    std::string error;
  } cases[] = {
      {"both match", {3, kAbcDigest}, ""},
      {"nothing stated", {std::nullopt, ""}, ""},
      {"digest in capitals", {3, upper(kAbcDigest)}, ""},
      {"size", {4, kAbcDigest}, "kyp-fw-1.bin: size 3, the index says 4"},
      {"digest",
       {std::nullopt, std::string(64, '0')},
       "kyp-fw-1.bin: sha256 " + kAbcDigest + ", the index says " + std::string(64, '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verifyBundle(bytes.value(), "kyp-fw-1.bin", c.check).text(), c.error);
  }
  // The wrong size is there only to get an error that carries the name, with both control bytes
  // escaped.
  EXPECT_EQ(verifyBundle(bytes.value(), "kyp\x1b[2J\x9b.bin", {4, ""}).text(),
            "kyp\\x1b[2J\\x9b.bin: size 3, the index says 4");
}

}  // namespace
}  // namespace kyp
