/*
 * Opens a pseudo-terminal pair and hands it over only once it is fully set up; on an early error
 * return the descriptors close with the local object. The order matters: the master has to be
 * granted and unlocked before the device side, found by its name, can be opened and made raw.
 */
#include "pty.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <termios.h>

#include "base/format.h"
#include "base/system_error.h"

namespace kyp::sim {
namespace {

error makeRaw(int fd) {
  struct termios tio {};
  if (::tcgetattr(fd, &tio) != 0) return errorf("tcgetattr: %s", describeErrno(errno));
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return errorf("tcsetattr: %s", describeErrno(errno));
  return {};
}

}  // namespace

result<pty> pty::open() {
  pty p;
  p.master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!p.master_.valid()) return errorf("posix_openpt: %s", describeErrno(errno));
  if (::grantpt(p.master()) != 0 || ::unlockpt(p.master()) != 0) {
    return errorf("unlock the pseudo-terminal: %s", describeErrno(errno));
  }
  char name[128];
  if (::ptsname_r(p.master(), name, sizeof name) != 0) {
    return errorf("ptsname: %s", describeErrno(errno));
  }
  p.path_ = name;
  p.held_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!p.held_.valid()) return errorf("open %s: %s", p.path_, describeErrno(errno));
  if (error err = makeRaw(p.held_.get())) return errorf("%s: %w", p.path_, err);
  return p;
}

// Leaves path_ alone, so devicePath still gives the old name, while master no longer gives a
// usable descriptor.
void pty::unplug() {
  master_.reset();
  held_.reset();
}

}  // namespace kyp::sim
