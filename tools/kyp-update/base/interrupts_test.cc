#include "base/interrupts.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

namespace fs = std::filesystem;

// A tree with more entries than one read of a directory gives, and
// directories within directories.
void makeTree(const std::string& root) {
  fs::create_directories(root + "/sub/deeper");
  for (int i = 0; i < 300; ++i) {
    testing::writeFile(root + "/file-with-a-long-name-" + std::to_string(i), "x");
  }
  testing::writeFile(root + "/sub/a", "a");
  testing::writeFile(root + "/sub/deeper/b", "b");
}

// An interrupt removes the registered directory with everything in it and
// ends the process as killed by the signal, so its parent sees the signal.
TEST(InterruptDeathTest, RemovesTheDirectoryAndEndsByTheSignal) {
  testing::tempDir dir;
  const std::string scratch = dir / "kyp-update1";
  makeTree(scratch);
  EXPECT_EXIT(
      {
        cleanUpOnInterrupt();
        removeOnInterrupt(scratch);
        ::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(fs::exists(scratch));
}

// A signal ignored at start (as nohup does with SIGHUP) stays ignored, and a
// directory that was forgotten stays.
TEST(InterruptDeathTest, IgnoredSignalsAndForgottenDirectoriesStay) {
  testing::tempDir dir;
  const std::string scratch = dir / "kyp-update2";
  makeTree(scratch);
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        cleanUpOnInterrupt();
        removeOnInterrupt(scratch);
        ::raise(SIGHUP);
        forgetDirectory(scratch);
        ::raise(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_TRUE(fs::exists(scratch + "/sub/deeper/b"));
}

}  // namespace
}  // namespace kyp
