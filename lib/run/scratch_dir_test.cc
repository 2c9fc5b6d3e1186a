/*
 * Exercises scratchDir on the real file system: creation under TMPDIR, removal by destructor, by
 * move and by removeNow, and the fallback and error paths. The tests change TMPDIR for the whole
 * process, so they share a fixture that saves it before each test and restores it after.
 */
#include "run/scratch_dir.h"

#include <cstdlib>
#include <regex>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    saved_ = old ? old : "";
    // Kept apart from the value, because an unset TMPDIR and an empty one both save as "" but are
    // restored differently.
    hadTmpdir_ = old != nullptr;
  }
  void TearDown() override {
    if (hadTmpdir_) {
      ::setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::string saved_;
  bool hadTmpdir_ = false;
};

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A new private directory in TMPDIR, removed with its contents when its owner
// goes, and not before.
TEST_F(ScratchDir, IsANewPrivateDirectoryInTmpdirUntilItsOwnerGoes) {
  testing::tempDir tmp;
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  auto a = scratchDir::make();
  auto b = scratchDir::make();
  ASSERT_TRUE(a.ok()) << a.err().text();
  ASSERT_TRUE(b.ok());
  const std::string path = a.value().path();
  EXPECT_NE(path, b.value().path());
  const std::string prefix = tmp / "kyp-update";
  // Asserted, not just expected: the substr below throws if path is shorter than prefix.
  ASSERT_EQ(path.rfind(prefix, 0), 0u);
  EXPECT_TRUE(std::regex_match(path.substr(prefix.size()), std::regex("[0-9]+")));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  testing::writeFile(path + "/f", "x");
  {
    // The move empties a's value, so owner alone removes the directory, at the closing brace.
    const scratchDir owner = std::move(a.value());
    EXPECT_EQ(a.value().path(), "");
    EXPECT_TRUE(exists(path + "/f"));
  }
  EXPECT_FALSE(exists(path));
}

// A move hands the directory over: the one given up is left alone, the one
// replaced is removed, and removeNow removes at once.
TEST_F(ScratchDir, MovesHandTheDirectoryOver) {
  testing::tempDir tmp;
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  auto first = scratchDir::make();
  auto second = scratchDir::make();
  ASSERT_TRUE(first.ok() && second.ok());
  const std::string firstPath = first.value().path(), secondPath = second.value().path();
  scratchDir kept;
  kept = std::move(first.value());
  // first's value is already empty, so assigning over it has nothing to remove and firstPath must
  // survive.
  first.value() = scratchDir();
  EXPECT_TRUE(exists(firstPath));
  kept = std::move(second.value());
  EXPECT_FALSE(exists(firstPath));
  EXPECT_EQ(kept.path(), secondPath);
  kept.removeNow();
  EXPECT_FALSE(exists(secondPath));
  EXPECT_EQ(kept.path(), "");
}

TEST_F(ScratchDir, FallsBackToTmpAndNamesTheDirectoryWhenItFails) {
  ::setenv("TMPDIR", "", 1);
  auto made = scratchDir::make();
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made.value().path().rfind("/tmp/kyp-update", 0), 0u);

  ::setenv("TMPDIR", "/nonexistent-kyp", 1);
  // mkdir fails with ENOENT here, and since another number is drawn just for a taken name, the
  // error comes from the first attempt.
  auto failed = scratchDir::make();
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(std::regex_match(
      failed.err().text(),
      std::regex("mkdir /nonexistent-kyp/kyp-update[0-9]+: no such file or directory")));
}

}  // namespace
}  // namespace kyp
