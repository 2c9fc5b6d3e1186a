/*
 * Measures time on std::chrono::steady_clock and sleeps by blocking the calling thread.
 */
#include "serial/monotonic_clock.h"

#include <thread>

namespace kyp {
namespace {

class realClock final : public monotonicClock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::nanoseconds length) override { std::this_thread::sleep_for(length); }
};

}  // namespace

monotonicClock& steadyClock() {
  // Built on the first call, then shared by all callers.
  static realClock clock;
  return clock;
}

}  // namespace kyp
