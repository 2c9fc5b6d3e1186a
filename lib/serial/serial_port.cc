#include "serial/serial_port.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/write_all.h"
#include "cleanup/interrupts.h"
#include "serial/deadline.h"
#include "serial/monotonic_clock.h"

namespace kyp {
namespace {

constexpr const char* kClosed = "Port has been closed";

error openError(int errnum) {
  if (errnum == EBUSY) return error("Serial port busy");
  if (errnum == EACCES) return error("Permission denied");
  return error(describeErrno(errnum));
}

error invalidPort(std::string_view what, int errnum) {
  return errorf("Invalid serial port: %s: %s", what, describeErrno(errnum));
}

// Raw mode: no flow control, no processing of input or output, no echo or
// signals, and a read that returns as soon as one byte is there.
void makeRaw(termios& tio) {
  tio.c_cflag |= CREAD | CLOCAL;
  tio.c_cflag &= ~CRTSCTS;
  tio.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                   IUCLC | IXON | IXANY | IXOFF);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &=
      ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ISIG | IEXTEN);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
}

// 8 data bits, no parity, one stop bit, 115200 baud both ways.
void setLineFormat(termios& tio) {
  tio.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSTOPB | CSIZE);
  tio.c_cflag |= CS8;
  tio.c_iflag &= ~INPCK;
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
}

// Raw mode is written back before the line format is read again, so that the
// format is set on what the driver actually took.
error configure(int fd, termios tio) {
  makeRaw(tio);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return invalidPort("error setting term settings", errno);
  if (::tcgetattr(fd, &tio) != 0) return invalidPort("error getting term settings", errno);
  setLineFormat(tio);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return invalidPort("error configuring port", errno);
  return {};
}

// Root passes over the terminal's exclusive flag, so a second updater run as
// root would write into the upload of the first; the lock stops it. Only a
// lock held elsewhere counts: where locks can't be had, the flag alone serves.
error lockExclusively(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return openError(EBUSY);
  return {};
}

}  // namespace

result<serialPort> serialPort::open(const std::string& path, portCalls& calls) {
  // An interrupt's undo, which runs in a thread of its own, waits until the
  // settings and the exclusive flag are set, so that it puts them back last.
  const interruptsHeld held;
  unique_fd device(calls.open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!device.valid()) return openError(errno);
  if (error err = lockExclusively(device.get())) return err;
  termios saved{};
  if (::tcgetattr(device.get(), &saved) != 0) {
    return invalidPort("error getting term settings", errno);
  }
  // From here on every way out puts the settings back.
  serialPort port(std::move(device), saved, calls);
  const int fd = port.device_.get();
  if (error err = configure(fd, saved)) return err;
  // Neither is essential to talking to the device, so their outcome is not looked at.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  (void)::ioctl(fd, TIOCEXCL);
  return port;
}

serialPort::serialPort(unique_fd device, const termios& saved, portCalls& calls)
    : device_(std::move(device)), saved_(saved), calls_(&calls) {
  giveBackOnInterrupt(device_.get(), saved_);
}

serialPort& serialPort::operator=(serialPort&& other) noexcept {
  if (this != &other) {
    close();
    device_ = std::move(other.device_);
    saved_ = other.saved_;
    calls_ = other.calls_;
    readTimeout_ = other.readTimeout_;
  }
  return *this;
}

void serialPort::close() {
  if (!device_.valid()) return;
  // By the same code as an interrupt, which then no longer knows the descriptor.
  giveBackTerminal(device_.release(), saved_);
}

error serialPort::clearModemLine(int line) {
  int bits = 0;
  if (calls_->getModemBits(device_.get(), bits) != 0) return error(describeErrno(errno));
  bits &= ~line;
  if (calls_->setModemBits(device_.get(), bits) != 0) return error(describeErrno(errno));
  return {};
}

error serialPort::clearDtr() {
  return clearModemLine(TIOCM_DTR);
}

error serialPort::clearRts() {
  return clearModemLine(TIOCM_RTS);
}

readResult serialPort::read(std::span<char> buffer) {
  if (!device_.valid()) return {0, error(kClosed)};
  const bool limited = readTimeout_.count() > 0;
  const deadline until(steadyClock(), readTimeout_);
  for (;;) {
    const waitStep step = waitAndRead(buffer, limited ? until.pollTimeout() : -1);
    switch (step.Outcome) {
      case waitOutcome::gotBytes:
        return {step.Count, {}};
      case waitOutcome::timedOut:
        return {};
      case waitOutcome::hungUp:
        return {0, error(kClosed)};
      case waitOutcome::failed:
        // The one place where a wait or read that a signal broke off is resumed,
        // with what is left of the time limit.
        if (step.Errnum == EINTR) continue;
        return {0, error(describeErrno(step.Errnum))};
    }
  }
}

serialPort::waitStep serialPort::waitAndRead(std::span<char> buffer, int pollTimeout) {
  pollfd fd{device_.get(), POLLIN, 0};
  const int ready = ::poll(&fd, 1, pollTimeout);
  if (ready < 0) return {waitOutcome::failed, 0, errno};
  if (ready == 0) return {waitOutcome::timedOut};
  // A hung-up pseudo-terminal reports POLLHUP alone; input still queued is read first.
  if ((fd.revents & (POLLIN | POLLERR)) == 0) return {waitOutcome::hungUp};
  const ssize_t n = ::read(device_.get(), buffer.data(), buffer.size());
  if (n < 0) return {waitOutcome::failed, 0, errno};
  // Input reported but none there: the device has gone away.
  if (n == 0) return {waitOutcome::hungUp};
  return {waitOutcome::gotBytes, static_cast<size_t>(n)};
}

error serialPort::write(std::string_view bytes) {
  if (!device_.valid()) return error(kClosed);
  return writeAll(device_.get(), bytes);
}

}  // namespace kyp
