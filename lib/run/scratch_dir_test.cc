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

TEST_F(ScratchDir, IsANewPrivateDirectoryInTmpdir) {
  testing::tempDir tmp;
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  auto a = makeScratchDir();
  auto b = makeScratchDir();
  ASSERT_TRUE(a.ok()) << a.err().text();
  ASSERT_TRUE(b.ok());
  EXPECT_NE(a.value(), b.value());
  const std::string prefix = tmp / "kyp-update";
  ASSERT_EQ(a.value().rfind(prefix, 0), 0u);
  EXPECT_TRUE(std::regex_match(a.value().substr(prefix.size()), std::regex("[0-9]+")));
  struct stat st {};
  ASSERT_EQ(::stat(a.value().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  testing::writeFile(a.value() + "/f", "x");
  removeTree(a.value());
  EXPECT_NE(::stat(a.value().c_str(), &st), 0);
}

TEST_F(ScratchDir, FallsBackToTmpAndNamesTheDirectoryWhenItFails) {
  ::setenv("TMPDIR", "", 1);
  auto made = makeScratchDir();
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made.value().rfind("/tmp/kyp-update", 0), 0u);
  removeTree(made.value());

  ::setenv("TMPDIR", "/nonexistent-kyp", 1);
  auto failed = makeScratchDir();
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(std::regex_match(
      failed.err().text(),
      std::regex("mkdir /nonexistent-kyp/kyp-update[0-9]+: no such file or directory")));
}

}  // namespace
}  // namespace kyp
