#pragma once

#include <chrono>

#include "serial/monotonic_clock.h"

namespace kyp {

// A point on a clock by which a wait must be over, so that loops that wait
// more than once don't do clock arithmetic themselves.
class deadline {
 public:
  deadline(monotonicClock& clock, std::chrono::nanoseconds limit)
      : clock_(clock), end_(clock.now() + limit) {}

  bool passed() const { return clock_.now() >= end_; }

  // What is left, in whole milliseconds rounded up (so a wait never ends just
  // short of the deadline), and 0 once it has passed: a timeout for poll(2).
  int pollTimeout() const {
    const auto left = end_ - clock_.now();
    if (left <= left.zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }

 private:
  monotonicClock& clock_;
  monotonicClock::time_point end_;
};

}  // namespace kyp
