#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>

#include "serial/byte_input.h"
#include "serial/testing/test_clock.h"

namespace kyp::testing {

// A byte source that plays back a script of reads: each step gives its bytes
// (at most a buffer's worth, the rest staying for the next read), or its
// error, or, for an empty step, nothing. Once the script is over every read
// gives nothing. Each read may move a clock on, as a port's time limit would.
class scriptedSource final : public byteInput {
 public:
  struct step {
    std::string Bytes = {};
    std::string Error = {};  // non-empty: this read fails with it
  };

  explicit scriptedSource(std::deque<step> script, manualClock* clock = nullptr,
                          std::chrono::nanoseconds perRead = {})
      : script_(std::move(script)), clock_(clock), perRead_(perRead) {}

  readResult read(std::span<char> buffer) override {
    ++reads_;
    if (clock_) clock_->advance(perRead_);
    if (script_.empty()) return {};
    step& next = script_.front();
    if (!next.Error.empty()) {
      error err(next.Error);
      script_.pop_front();
      return {0, std::move(err)};
    }
    const size_t n = std::min(buffer.size(), next.Bytes.size());
    std::memcpy(buffer.data(), next.Bytes.data(), n);
    next.Bytes.erase(0, n);
    if (next.Bytes.empty()) script_.pop_front();
    return {n, {}};
  }

  int reads() const { return reads_; }

 private:
  std::deque<step> script_;
  manualClock* clock_;
  std::chrono::nanoseconds perRead_;
  int reads_ = 0;
};

}  // namespace kyp::testing
