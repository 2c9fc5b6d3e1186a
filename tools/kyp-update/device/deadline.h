#pragma once

#include <chrono>

namespace kyp {

// A point on the steady clock by which a wait must be over, so that loops that
// wait more than once don't do clock arithmetic themselves.
class deadline {
 public:
  explicit deadline(std::chrono::nanoseconds limit)
      : end_(std::chrono::steady_clock::now() + limit) {}

  // What is left, in whole milliseconds rounded up (so a wait never ends just
  // short of the deadline), and 0 once it has passed: a timeout for poll(2).
  int pollTimeout() const {
    const auto left = end_ - std::chrono::steady_clock::now();
    if (left <= left.zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

}  // namespace kyp
