/*
 * Forwards each call straight to the kernel, so errno reaches the caller as set there.
 */
#include "serial/port_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>

namespace kyp {
namespace {

class systemCalls final : public portCalls {
 public:
  // Without the leading :: this would call itself forever.
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int getModemBits(int fd, int& bits) override { return ::ioctl(fd, TIOCMGET, &bits); }
  int setModemBits(int fd, int bits) override { return ::ioctl(fd, TIOCMSET, &bits); }
};

}  // namespace

portCalls& systemPortCalls() {
  static systemCalls calls;
  return calls;
}

}  // namespace kyp
