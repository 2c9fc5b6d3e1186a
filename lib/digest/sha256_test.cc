#include "digest/sha256.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

using testing::tempDir;
using testing::writeFile;

constexpr char kEmptyDigest[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string digestOf(std::initializer_list<std::string_view> pieces) {
  sha256 digest;
  EXPECT_TRUE(digest.ok());
  for (std::string_view piece : pieces) digest.add(piece);
  return digest.hex();
}

// The published test vectors, whole and split at every place: the digest must
// not depend on how the bytes arrive.
TEST(Sha256, KnownDigestsHoweverSplit) {
  EXPECT_EQ(digestOf({}), kEmptyDigest);
  EXPECT_EQ(digestOf({"", ""}), kEmptyDigest);
  EXPECT_EQ(digestOf({"abc"}), kAbcDigest);
  EXPECT_EQ(digestOf({"a", "bc"}), kAbcDigest);
  EXPECT_EQ(digestOf({"ab", "", "c"}), kAbcDigest);
}

// A file is read in pieces smaller than itself; its size comes with the digest.
TEST(Sha256, FileDigestAndSize) {
  tempDir dir;
  const std::string big(200000, 'x');
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty", ""}, {"abc", "abc"}, {"several reads", big}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    writeFile(path, c.bytes);
    result<fileDigest> digest = digestFile(path);
    ASSERT_TRUE(digest.ok()) << digest.err().text();
    EXPECT_EQ(digest.value().Size, static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(digest.value().Sha256, digestOf({c.bytes}));
  }
}

TEST(Sha256, ErrorsNameTheStepAndThePath) {
  tempDir dir;
  result<fileDigest> missing = digestFile(dir / "absent");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.err().text(), "open " + (dir / "absent") + ": no such file or directory");
  result<fileDigest> folder = digestFile(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.err().text(), "read " + dir.path() + ": is a directory");
}

}  // namespace
}  // namespace kyp
