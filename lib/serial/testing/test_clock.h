#pragma once

#include <chrono>

#include "serial/monotonic_clock.h"

namespace kyp::testing {

// A clock that moves only when told to or when slept on, and optionally a
// fixed step each time it is read, so that waits in tests take no time.
class manualClock final : public monotonicClock {
 public:
  explicit manualClock(std::chrono::nanoseconds stepPerRead = {}) : step_(stepPerRead) {}

  time_point now() override {
    const time_point t = now_;
    now_ += step_;
    return t;
  }
  void sleep(std::chrono::nanoseconds length) override {
    slept_ += length;
    now_ += length;
  }
  void advance(std::chrono::nanoseconds length) { now_ += length; }
  std::chrono::nanoseconds slept() const { return slept_; }

 private:
  std::chrono::nanoseconds step_;
  time_point now_{};
  std::chrono::nanoseconds slept_{};
};

}  // namespace kyp::testing
