#include "serial/find_port.h"

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "serial/testing/pty_pair.h"
#include "serial/testing/recording_port_calls.h"
#include "support/fd_count.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

// Field by field: a termios has padding, whose bytes say nothing.
bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Names are matched anywhere, directories are passed over, and ttyS/ttyHS
// nodes are listed only where they answer as terminals; the order is the
// byte order of the names. A symbolic link is judged as itself, not by what
// it points to: one that dangles or leads to a directory is still listed.
TEST(ListSerialPorts, NamesKindsAndProbes) {
  testing::tempDir dir;
  testing::ptyPair pty;
  for (const char* name : {"ttyUSB1234", "xttyUSB0", "ttyUSB", "ttyUSB0.lock", "ttyS0", "ttyACM1",
                           "ttyAMA0", "COM1", "cu.usbserial-10", "rfcomm", "ttymxc3", "tty"}) {
    testing::writeFile(dir / name, "");
  }
  ASSERT_EQ(mkdir((dir / "ttyUSB0").c_str(), 0755), 0);
  ASSERT_EQ(symlink(pty.path().c_str(), (dir / "ttyS1").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent", (dir / "ttyHS2").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent", (dir / "ttyUSB7").c_str()), 0);
  ASSERT_EQ(symlink((dir / "ttyUSB0").c_str(), (dir / "ttyACM5").c_str()), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(pty.terminal(), &before), 0);
  const int descriptors = testing::openDescriptors();

  result<std::vector<std::string>> ports = listSerialPorts(dir.path());
  ASSERT_TRUE(ports.ok()) << ports.err().text();
  const std::vector<std::string> want = {dir / "ttyACM1", dir / "ttyACM5",      dir / "ttyAMA0",
                                         dir / "ttyS1",   dir / "ttyUSB0.lock", dir / "ttyUSB1234",
                                         dir / "ttyUSB7", dir / "ttymxc3",      dir / "xttyUSB0"};
  EXPECT_EQ(ports.value(), want);

  // The probe only looked.
  EXPECT_EQ(testing::openDescriptors(), descriptors);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.terminal(), &after), 0);
  EXPECT_TRUE(sameSettings(before, after));
  EXPECT_EQ(pty.receive(1, std::chrono::milliseconds(50)), "");
}

// A built-in port without carrier would hold up an open that waits for it,
// and the listing with it: the probe opens without blocking.
TEST(ListSerialPorts, ProbeOpensWithoutBlocking) {
  testing::tempDir dir;
  testing::ptyPair pty;
  ASSERT_EQ(symlink(pty.path().c_str(), (dir / "ttyS0").c_str()), 0);
  std::vector<std::string> calls;
  testing::recordingPortCalls recorder(calls);
  result<std::vector<std::string>> ports = listSerialPorts(dir.path(), recorder);
  ASSERT_TRUE(ports.ok()) << ports.err().text();
  EXPECT_EQ(ports.value(), std::vector<std::string>{dir / "ttyS0"});
  EXPECT_EQ(calls, std::vector<std::string>{"open without blocking"});
}

TEST(ListSerialPorts, UnreadableDirectoryFails) {
  EXPECT_FALSE(listSerialPorts("/nonexistent/dev").ok());
}

TEST(ChoosePort, Rules) {
  struct {
    const char* name;
    std::vector<std::string> ports;
    const char* want;
  } cases[] = {
      {"nothing", {}, ""},
      {"built-in ports only", {"/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyS3"}, ""},
      {"first in order", {"/dev/ttyACM1", "/dev/ttyUSB0"}, "/dev/ttyACM1"},
      {"byte order, not number", {"/dev/ttyUSB10", "/dev/ttyUSB2"}, "/dev/ttyUSB10"},
      {"prefix anywhere else", {"/dev/xttyUSB0", "/dev/ttyUSB0.lock"}, "/dev/ttyUSB0.lock"},
      {"other families",
       {"/d/cu.usbserial-1", "/d/cu.SLAB0", "/d/cu.wchusbserial9"},
       "/d/cu.usbserial-1"},
      {"bare prefix", {"/d/cu.SLAB"}, "/d/cu.SLAB"},
      {"case matters", {"/dev/ttyusb0", "/dev/TTYACM0"}, ""},
      {"one COM port", {"/d/ttyS0", "/d/COM3"}, "/d/COM3"},
      {"two COM ports", {"/d/COM3", "/d/COM4"}, ""},
      {"USB beats an earlier COM port", {"/d/COM1", "/d/COM2", "/d/ttyUSB3"}, "/d/ttyUSB3"},
      {"base name only", {"/dev/ttyUSB0/x"}, ""},
      {"trailing slash", {"/dev/ttyACM0/"}, "/dev/ttyACM0/"},
  };
  for (const auto& c : cases) EXPECT_EQ(choosePort(c.ports), c.want) << c.name;
}

}  // namespace
}  // namespace kyp
