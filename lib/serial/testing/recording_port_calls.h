#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>

#include "serial/port_calls.h"

namespace kyp::testing {

// Port calls that note in a log what a pseudo-terminal can't show: whether a
// node was opened without blocking, and each modem line that drops. Opens go
// to the system; the modem lines are kept here, both up at first.
class recordingPortCalls final : public portCalls {
 public:
  explicit recordingPortCalls(std::vector<std::string>& log) : log_(log) {}

  int open(const char* path, int flags) override {
    log_.push_back((flags & O_NONBLOCK) != 0 ? "open without blocking" : "open");
    return ::open(path, flags);
  }
  int getModemBits(int, int& bits) override {
    bits = bits_;
    return 0;
  }
  int setModemBits(int, int bits) override {
    if ((bits_ & TIOCM_DTR) != 0 && (bits & TIOCM_DTR) == 0) log_.push_back("DTR off");
    if ((bits_ & TIOCM_RTS) != 0 && (bits & TIOCM_RTS) == 0) log_.push_back("RTS off");
    bits_ = bits;
    return 0;
  }

 private:
  std::vector<std::string>& log_;
  int bits_ = TIOCM_DTR | TIOCM_RTS;
};

}  // namespace kyp::testing
