#pragma once

#include <string>

#include "base/error.h"
#include "base/unique_fd.h"

namespace kyp::sim {

// The pseudo-terminal whose device side stands in for the KYP's serial port.
// The simulator holds the master and keeps one descriptor of the device side
// open itself, so that the raw line settings and the queued input survive the
// host's closes and reopens between uploads.
class pty {
 public:
  // A fresh pseudo-terminal: the master non-blocking, the device side raw at
  // 115200 baud so that bytes pass unchanged even before the host sets it up.
  static result<pty> open();

  int master() const { return master_.get(); }
  const std::string& devicePath() const { return path_; }

  // Closes both ends, which hangs up a host that has the device side open:
  // that is how a pulled cable looks to it.
  void unplug();

 private:
  unique_fd master_;
  unique_fd held_;
  std::string path_;
};

}  // namespace kyp::sim
