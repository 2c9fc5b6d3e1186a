#include "cleanup/interrupts.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

namespace fs = std::filesystem;

// Sends sig to the whole process, as kill(1) would, and waits for the thread
// that takes it to end the process.
[[noreturn]] void interruptAndWait(int sig) {
  ::kill(::getpid(), sig);
  for (;;) ::pause();
}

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
        interruptAndWait(SIGTERM);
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
        ::kill(::getpid(), SIGHUP);
        forgetDirectory(scratch);
        interruptAndWait(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_TRUE(fs::exists(scratch + "/sub/deeper/b"));
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

// Every registered terminal is given back, however many are open at once;
// one given back at its normal end is left alone by the interrupt.
TEST(InterruptDeathTest, GivesBackEveryTerminal) {
  constexpr int kCount = 3;
  int master[kCount], device[kCount];
  termios saved[kCount];
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(::openpty(&master[i], &device[i], nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcgetattr(device[i], &saved[i]), 0);
  }
  EXPECT_EXIT(
      {
        cleanUpOnInterrupt();
        for (int i = 0; i < kCount; ++i) {
          const int fd = ::dup(device[i]);
          termios raw = saved[i];
          ::cfmakeraw(&raw);
          ::tcsetattr(fd, TCSANOW, &raw);
          giveBackOnInterrupt(fd, saved[i]);
          if (i == 0) {
            termios other = raw;
            other.c_lflag |= ECHO;
            giveBackTerminal(fd, other);
          }
        }
        interruptAndWait(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "");
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    termios now{};
    ASSERT_EQ(::tcgetattr(device[i], &now), 0);
    EXPECT_EQ(sameSettings(now, saved[i]), i != 0);
    ::close(master[i]);
    ::close(device[i]);
  }
}

// Whether the notice's byte came, waited for.
bool told(int notice) {
  pollfd p{notice, POLLIN, 0};
  char byte = 0;
  return ::poll(&p, 1, -1) == 1 && ::read(notice, &byte, 1) == 1;
}

// A program that asked to be told of the first signal is told and carries on;
// the second undoes and ends the process by its signal.
TEST(InterruptDeathTest, TellsTheFirstSignalAndEndsByTheSecond) {
  testing::tempDir dir;
  const std::string scratch = dir / "kyp-update4";
  makeTree(scratch);
  EXPECT_EXIT(
      {
        cleanUpOnInterrupt();
        removeOnInterrupt(scratch);
        const int notice = firstInterruptNotice();
        ::kill(::getpid(), SIGTERM);
        if (!told(notice) || !fs::exists(scratch)) ::_exit(2);
        interruptAndWait(SIGHUP);
      },
      ::testing::KilledBySignal(SIGHUP), "");
  EXPECT_FALSE(fs::exists(scratch));
}

// The normal end of a directory is the interrupt's removal: the whole tree goes.
TEST(Interrupts, RemovesADirectoryAtItsNormalEnd) {
  testing::tempDir dir;
  const std::string scratch = dir / "kyp-update3";
  makeTree(scratch);
  removeOnInterrupt(scratch);
  removeDirectoryNow(scratch);
  EXPECT_FALSE(fs::exists(scratch));
}

}  // namespace
}  // namespace kyp
