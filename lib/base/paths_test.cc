/*
 * Checks the path functions on short literal paths, with the edge cases in the tables: empty
 * input, the root, repeated slashes and .. elements. No path has to exist, since only text is
 * compared.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

TEST(Paths, BaseName) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"/dev/ttyACM0", "ttyACM0"},
      {"bundle.kydb", "bundle.kydb"},
      {"fw/x.bin/", "x.bin"},
      {"a//", "a"},
      {"", "."},
      {"///", "/"},
      {"..", ".."},
      {"a/..", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(baseName(c.in), c.want) << c.in;
}

TEST(Paths, CleanJoinAndDir) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"a//b/./c/", "a/b/c"},
      {"/a/../../b", "/b"},
      {"a/../..", ".."},
      {"../a/../b", "../b"},
      {"./*kyp-fw-*.bin", "*kyp-fw-*.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.want) << c.in;
  // The .. cancels the last element of the first path, so a join can lead out of it.
  EXPECT_EQ(joinPath("/tmp/kyp-update1", "../x.bin"), "/tmp/x.bin");
  EXPECT_EQ(joinPath("", ""), "");
  EXPECT_EQ(joinPath("", "x"), "x");
  // The text before cleaning is //x, and the empty element between the slashes is dropped.
  EXPECT_EQ(joinPath("/", "x"), "/x");
  EXPECT_EQ(dirName("/opt/updater/kyp-update"), "/opt/updater");
  EXPECT_EQ(dirName("/kyp-update"), "/");
  EXPECT_EQ(dirName("kyp-update"), ".");
}

}  // namespace
}  // namespace kyp
