#include "run_on_filler.h"

#include <algorithm>
#include <string_view>

#include <unistd.h>

namespace kyp::sim {
namespace {

constexpr std::string_view kPattern = "0123456789abcdef";
// A paced line is written this many bytes at a time, so the loop wakes a few
// hundred times a second at 115200 baud rather than once a byte.
constexpr int64_t kPacedStep = 64;

// The pattern over and over, one write's worth with room to start anywhere in it.
const std::string& fillerBlock() {
  static const std::string block = [] {
    std::string b;
    while (b.size() < 4096 + kPattern.size()) b += kPattern;
    return b;
  }();
  return block;
}

// How many bytes the line carries in elapsed at baud, 10 bit times a byte.
int64_t wireBytes(simClock::duration elapsed, int64_t baud) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  return static_cast<int64_t>(seconds * static_cast<double>(baud) / 10);
}

}  // namespace

void runOnFiller::write(int master, const outgoing& line, simClock::time_point now) {
  started_ = true;
  int64_t due = 4096;
  if (baud_ > 0) due = std::min(due, wireBytes(now - line.Due, baud_) - written_);
  if (due <= 0) return;
  const std::string& block = fillerBlock();
  // Where the last write stopped in the pattern, so the stream runs on unbroken.
  const size_t at = static_cast<size_t>(written_) % kPattern.size();
  const ssize_t n = ::write(master, block.data() + at, static_cast<size_t>(due));
  if (n > 0) written_ += n;
}

std::optional<simClock::time_point> runOnFiller::nextWake(const outgoing& line) const {
  if (baud_ <= 0) {
    if (line.RunsUntil == simClock::time_point::max()) return std::nullopt;
    return line.RunsUntil;
  }
  // In floating point: a paced line that runs on for hours would overflow wireTime.
  const std::chrono::duration<double> carried(static_cast<double>(written_ + kPacedStep) * 10 /
                                              static_cast<double>(baud_));
  const simClock::time_point next =
      line.Due + std::chrono::duration_cast<simClock::duration>(carried);
  return std::min(next, line.RunsUntil);
}

int64_t runOnFiller::finish() {
  const int64_t n = written_;
  started_ = false;
  written_ = 0;
  return n;
}

}  // namespace kyp::sim
