#pragma once

#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace kyp::sim {

// The simulator's record of what happened, one line an event:
//   <seconds on the monotonic clock, 6 decimals> <event>[ <detail>]
// Each line is written straight through, so a reader sees every event that
// the device acted on before its answer reached the host.
class eventLog {
 public:
  // Appends to the file at path (created where missing); "" records nothing.
  // Ends the process with a fatal error where the file can't be opened.
  explicit eventLog(const std::string& path);

  void add(std::string_view event, std::string_view detail = "");

 private:
  unique_fd fd_;
};

}  // namespace kyp::sim
