#include "serial/serial_port.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "serial/testing/pty_pair.h"
#include "support/fd_count.h"
#include "support/privilege.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;
using testing::openDescriptors;
using testing::ptyPair;

serialPort openPort(const std::string& path) {
  result<serialPort> port = serialPort::open(path);
  if (!port.ok()) ADD_FAILURE() << port.err().text();
  return std::move(port.value());
}

// The open replaces whatever the terminal had with a raw 8N1 line at 115200
// baud, and leaves settings it doesn't own as they were.
TEST(SerialPort, OpenMakesARaw8N1LineAt115200) {
  ptyPair pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.terminal(), &before), 0);
  before.c_cflag =
      (before.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL;
  before.c_iflag |= INPCK | ICRNL | IXON | ISTRIP | IUTF8;
  before.c_oflag |= OPOST;
  before.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  cfsetspeed(&before, B9600);
  ASSERT_EQ(tcsetattr(pty.terminal(), TCSANOW, &before), 0);

  serialPort port = openPort(pty.path());
  termios after{};
  ASSERT_EQ(tcgetattr(pty.terminal(), &after), 0);
  EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(after.c_cflag & (PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(after.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  EXPECT_EQ(cfgetispeed(&after), static_cast<speed_t>(B115200));
  EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B115200));
  EXPECT_EQ(after.c_iflag & (IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                             ICRNL | IUCLC | IXON | IXANY | IXOFF),
            0u);
  EXPECT_EQ(after.c_oflag & OPOST, 0u);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE |
                             ISIG | IEXTEN),
            0u);
  EXPECT_EQ(after.c_cc[VMIN], 1);
  EXPECT_EQ(after.c_cc[VTIME], 0);
  EXPECT_TRUE(after.c_cflag & HUPCL) << "a setting the port doesn't own was changed";
  EXPECT_TRUE(after.c_iflag & IUTF8) << "a setting the port doesn't own was changed";
}

// What an open of path by an ordinary process gives: "" on success, else the
// error. It runs in a child without CAP_SYS_ADMIN, which passes over an
// exclusive hold and which the tests may well have.
std::string openAsOrdinaryProcess(const std::string& path) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    std::string outcome;
    if (const error failed = testing::dropAdminCapability()) {
      outcome = "dropping CAP_SYS_ADMIN failed: " + failed.text();
    } else {
      result<serialPort> port = serialPort::open(path);
      outcome = port.ok() ? "" : port.err().text();
    }
    (void)!write(pipeFds[1], outcome.data(), outcome.size());
    _exit(0);
  }
  close(pipeFds[1]);
  std::string outcome;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, n);
  close(pipeFds[0]);
  waitpid(child, nullptr, 0);
  return outcome;
}

TEST(SerialPort, AnOpenPortIsHeldForExclusiveUse) {
  ptyPair pty;
  serialPort port = openPort(pty.path());
  EXPECT_EQ(openAsOrdinaryProcess(pty.path()), "Serial port busy");
  port.close();
  EXPECT_EQ(openAsOrdinaryProcess(pty.path()), "");
}

// A second open finds the port busy also where it may pass over the
// exclusive flag (as root may): the port is locked as well.
TEST(SerialPort, ASecondOpenFindsThePortBusy) {
  ptyPair pty;
  serialPort port = openPort(pty.path());
  result<serialPort> second = serialPort::open(pty.path());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.err().text(), "Serial port busy");
}

// Closing puts back the line settings the open found, so nothing of the
// updater stays on the node.
TEST(SerialPort, CloseRestoresTheLineSettings) {
  ptyPair pty;
  termios cooked{};
  ASSERT_EQ(tcgetattr(pty.terminal(), &cooked), 0);
  cooked.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
  cooked.c_iflag |= ICRNL | IXON;
  cfsetspeed(&cooked, B9600);
  ASSERT_EQ(tcsetattr(pty.terminal(), TCSANOW, &cooked), 0);
  ASSERT_EQ(tcgetattr(pty.terminal(), &cooked), 0);

  serialPort port = openPort(pty.path());
  port.close();
  termios after{};
  ASSERT_EQ(tcgetattr(pty.terminal(), &after), 0);
  EXPECT_EQ(after.c_iflag, cooked.c_iflag);
  EXPECT_EQ(after.c_oflag, cooked.c_oflag);
  EXPECT_EQ(after.c_cflag, cooked.c_cflag);
  EXPECT_EQ(after.c_lflag, cooked.c_lflag);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(after.c_cc), NCCS),
            std::string(reinterpret_cast<char*>(cooked.c_cc), NCCS));
}

// Failed opens word their cause for the user and leave nothing open.
TEST(SerialPort, FailedOpens) {
  testing::tempDir dir;
  testing::writeFile(dir / "plain", "not a terminal");
  struct {
    const char* name;
    std::string path;
    const char* want;
  } cases[] = {
      {"missing node", dir / "ttyUSB7", "no such file or directory"},
      {"regular file", dir / "plain",
       "Invalid serial port: error getting term settings: inappropriate ioctl for device"},
      {"directory", dir.path(), "is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = openDescriptors();
    result<serialPort> port = serialPort::open(c.path);
    ASSERT_FALSE(port.ok());
    EXPECT_EQ(port.err().text(), c.want);
    EXPECT_EQ(openDescriptors(), before);
  }
}

TEST(SerialPort, ReadWaitsAtMostItsTimeLimit) {
  ptyPair pty;
  serialPort port = openPort(pty.path());
  port.setReadTimeout(100ms);
  char buffer[16];
  const auto start = std::chrono::steady_clock::now();
  readResult got = port.read(buffer);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got.Count, 0u);
  EXPECT_FALSE(got.Err) << got.Err.text();
  EXPECT_GE(took, 100ms);
  EXPECT_LT(took, 1s);

  pty.send("abc");
  got = port.read(buffer);
  EXPECT_FALSE(got.Err);
  EXPECT_EQ(std::string(buffer, got.Count), "abc");
}

// A device that goes away ends a waiting read at once, and writes fail.
TEST(SerialPort, HangUpClosesThePort) {
  ptyPair pty;
  serialPort port = openPort(pty.path());
  port.setReadTimeout(5s);
  std::thread device([&] {
    std::this_thread::sleep_for(50ms);
    pty.hangUp();
  });
  char buffer[64];
  const auto start = std::chrono::steady_clock::now();
  readResult got = port.read(buffer);
  device.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(got.Count, 0u);
  EXPECT_EQ(got.Err.text(), "Port has been closed");
  EXPECT_EQ(port.write("x").text(), "input/output error");
}

TEST(SerialPort, ReadAfterCloseReportsClosed) {
  ptyPair pty;
  serialPort port = openPort(pty.path());
  port.close();
  char buffer[8];
  EXPECT_EQ(port.read(buffer).Err.text(), "Port has been closed");
}

TEST(SerialPort, WriteTakesTheWholeChunk) {
  ptyPair pty;
  serialPort port = openPort(pty.path());
  std::string data(300000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  std::string received;
  std::thread device([&] { received = pty.receive(data.size()); });
  EXPECT_FALSE(port.write(data));
  device.join();
  EXPECT_TRUE(received == data) << "received " << received.size() << " bytes";
}

// A pseudo-terminal has no modem lines: the failure comes back as the
// system's description and leaves the port usable.
TEST(SerialPort, ModemLinesOnATerminalWithoutThem) {
  ptyPair pty;
  serialPort port = openPort(pty.path());
  EXPECT_EQ(port.clearDtr().text(), "inappropriate ioctl for device");
  EXPECT_EQ(port.clearRts().text(), "inappropriate ioctl for device");
  EXPECT_FALSE(port.write("ok"));
  EXPECT_EQ(pty.receive(2), "ok");
}

}  // namespace
}  // namespace kyp
