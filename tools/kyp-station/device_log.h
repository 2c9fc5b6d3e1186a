#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/unique_fd.h"

namespace kyp {

// The log of one device update (-log): the lines kyp-update would print for
// that device, in a file of its own named by the update's start time and
// its slot, "20261215T161127.123Z-<slot>.log". Without a directory it
// writes nothing.
class deviceLog {
 public:
  deviceLog() = default;
  // Creates the file in dir (mode 0666 less the umask); "" for no log.
  // Errors read "open <path>: <reason>".
  static result<deviceLog> open(const std::string& dir, const std::string& slot,
                                std::chrono::system_clock::time_point start);

  // Write errors are ignored: the device's update matters more than its log.
  void write(std::string_view text);

 private:
  unique_fd fd_;
};

}  // namespace kyp
