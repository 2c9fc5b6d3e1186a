/*
 * Appends timestamped event lines to a file that is opened once, at construction. An empty path
 * leaves the descriptor invalid, and add then returns before it reads the clock.
 */
#include "event_log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <fcntl.h>

#include "base/console.h"
#include "base/system_error.h"

namespace kyp::sim {

eventLog::eventLog(const std::string& path) {
  if (path.empty()) return;
  fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd_.valid()) fatalf("open %s: %s", path, describeErrno(errno));
}

void eventLog::add(std::string_view event, std::string_view detail) {
  if (!fd_.valid()) return;
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  char stamp[40];
  // Whole division by 1000 turns nanoseconds into microseconds, zero-padded to six digits: 12 s
  // and 3456789 ns give "12.003456 ".
  std::snprintf(stamp, sizeof stamp, "%lld.%06ld ", static_cast<long long>(ts.tv_sec),
                ts.tv_nsec / 1000);
  std::string line = stamp;
  line += event;
  if (!detail.empty()) {
    line += ' ';
    line += detail;
  }
  line += '\n';
  // One write a line keeps lines whole for a reader of the growing file.
  [[maybe_unused]] const ssize_t n = ::write(fd_.get(), line.data(), line.size());
}

}  // namespace kyp::sim
