#include "file_checks.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string describe(const fileChecks& checks) {
  std::string text;
  for (const auto& [file, c] : checks) {
    text += file + ":" + (c.Size ? std::to_string(*c.Size) : "-") + ":" +
            (c.Sha256.empty() ? "-" : c.Sha256.substr(0, 4)) + " ";
  }
  return text;
}

// Only well-formed values count; a release without either key, or an index
// that isn't JSON, gives no checks.
TEST(FileChecks, Reading) {
  struct {
    const char* name;
    std::string index;
    std::string want;
  } cases[] = {
      {"both lists",
       R"({"database": [{"file": "a", "size": 3, "sha256": ")" + kAbcDigest +
           R"("}], "firmware": [{"file": "b", "size": 9}, {"file": "c"}]})",
       "a:3:ba78 b:9:- "},
      {"digest in capitals",
       R"({"firmware": [{"file": "b", "sha256": "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"}]})",
       "b:-:ba78 "},
      {"values of the wrong form",
       R"({"firmware": [{"file": "b", "size": -1, "sha256": "abc"}, {"file": "c", "size": "3"}, {"size": 3}]})",
       ""},
      {"not JSON", "<html>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(readFileChecks(c.index)), c.want);
  }
}

TEST(FileChecks, Verifying) {
  testing::tempDir dir;
  testing::writeFile(dir / "f", "abc");
  struct {
    const char* name;
    fileCheck check;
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
    EXPECT_EQ(verifyFile(dir / "f", "kyp-fw-1.bin", c.check).text(), c.error);
  }
}

}  // namespace
}  // namespace kyp
