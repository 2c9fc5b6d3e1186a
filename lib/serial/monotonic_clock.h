#pragma once

#include <chrono>

namespace kyp {

// The time that waits and pauses are measured on. The program uses the steady
// clock; tests pass a clock of their own so that long waits take no time.
class monotonicClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~monotonicClock() = default;
  virtual time_point now() = 0;
  virtual void sleep(std::chrono::nanoseconds length) = 0;
};

// The system's monotonic clock, which a change of the wall-clock time doesn't move.
monotonicClock& steadyClock();

}  // namespace kyp
