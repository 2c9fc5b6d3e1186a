/*
 * Fills temporary directories with small files and checks the path newestLocal returns for each. A
 * table covers which names match and which wins, and two further tests cover how the directory
 * argument itself is treated: special characters, the working directory, and paths that can't be
 * opened.
 */
#include "run/local_bundles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

// Each row: the entries of a directory and the name newestLocal must choose
// for the firmware pattern ("" for none).
TEST(NewestLocal, ChoosesTheGreatestMatchingNameOfThatDirectoryOnly) {
  // The greatest name wins byte by byte: after "kyp-fw-2." the '9' beats the '1', so 2.9 is chosen
  // over 2.10.
  struct {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> dirs;
    std::string want;
  } cases[] = {
      {"nothing there", {}, {}, ""},
      {"name order, not version order",
       {"kyp-fw-2.9.bin", "kyp-fw-2.10.bin"},
       {},
       "kyp-fw-2.9.bin"},
      {"text ahead of the prefix sorts",
       {"old-kyp-fw-1.bin", "kyp-fw-9.bin"},
       {},
       "old-kyp-fw-1.bin"},
      {"hidden file matches", {".kyp-fw-1.bin"}, {}, ".kyp-fw-1.bin"},
      {"star may stand for nothing", {"kyp-fw-.bin"}, {}, "kyp-fw-.bin"},
      {"case matters", {"KYP-FW-1.BIN", "kyp-fw-1.bin.part"}, {}, ""},
      {"a directory counts like a file", {"kyp-fw-1.bin"}, {"kyp-fw-9.bin"}, "kyp-fw-9.bin"},
      {"subdirectories are not searched", {}, {"sub"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::tempDir dir;
    for (const auto& f : c.files) testing::writeFile(dir / f, "x");
    for (const auto& d : c.dirs) ASSERT_EQ(::mkdir((dir / d).c_str(), 0755), 0);
    // A matching file one level down is bait: in the "sub" row it is the one match anywhere, and
    // the result must still be empty.
    if (!c.dirs.empty()) testing::writeFile(dir / c.dirs[0] + "/kyp-fw-99.bin", "x");
    EXPECT_EQ(newestLocal(dir.path(), "*kyp-fw-*.bin"), c.want.empty() ? "" : dir / c.want);
  }
}

TEST(NewestLocal, TakesTheDirectoryLiterally) {
  testing::tempDir root;
  // A sibling that the bracket expression would match if the path were a pattern.
  for (const char* d : {"[ab]", "a", "st*r", "star"}) {
    ASSERT_EQ(::mkdir((root / d).c_str(), 0755), 0);
  }
  // Read as a pattern, "[ab]" would lead to "a" and its 9 instead of the 1.
  testing::writeFile(root / "[ab]/kyp-db-1.kydb", "x");
  testing::writeFile(root / "a/kyp-db-9.kydb", "x");
  testing::writeFile(root / "st*r/kyp-db-2.kydb", "x");
  testing::writeFile(root / "star/kyp-db-8.kydb", "x");
  EXPECT_EQ(newestLocal(root / "[ab]", "*kyp-db-*.kydb"), root / "[ab]/kyp-db-1.kydb");
  EXPECT_EQ(newestLocal(root / "st*r", "*kyp-db-*.kydb"), root / "st*r/kyp-db-2.kydb");
}

TEST(NewestLocal, BareNamesInTheWorkingDirectoryAndNothingForAMissingOne) {
  testing::tempDir dir;
  testing::writeFile(dir / "kyp-db-1.kydb", "x");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  EXPECT_EQ(newestLocal(".", "*kyp-db-*.kydb"), "kyp-db-1.kydb");
  // The working directory belongs to the whole process, so it is put back before later checks and
  // tests run.
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_EQ(newestLocal(dir / "missing", "*kyp-db-*.kydb"), "");
  // A regular file can't be opened as a directory, so even "*" finds nothing.
  EXPECT_EQ(newestLocal(dir / "kyp-db-1.kydb", "*"), "");
}

}  // namespace
}  // namespace kyp
