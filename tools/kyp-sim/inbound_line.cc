#include "inbound_line.h"

#include <algorithm>

#include <unistd.h>

namespace kyp::sim {

// Paced, reads take 10 ms of the line's worth and keep two of them ahead:
// enough that the line never waits for the simulator to wake up.
inboundLine::inboundLine(int64_t baud)
    : baud_(baud), room_(baud > 0 ? std::max<int64_t>(1, baud / 1000) * 2 : 65536) {}

bool inboundLine::wantsMore() const {
  return baud_ > 0 ? queued_ < room_ : chunks_.empty();
}

void inboundLine::read(int master, simClock::time_point now) {
  // One buffer for every read: at full speed this runs once per host write.
  static char buffer[65536];
  const size_t want = std::min({sizeof buffer, baud_ > 0 ? room_ / 2 : room_, room_ - queued_});
  const ssize_t n = ::read(master, buffer, want);
  if (n <= 0) return;
  const size_t got = static_cast<size_t>(n);
  lineFree_ = std::max(lineFree_, now) + wireTime(got, baud_);
  queued_ += got;
  chunks_.push_back({std::string(buffer, got), lineFree_});
}

std::string_view inboundLine::arrived(simClock::time_point now) const {
  if (chunks_.empty() || chunks_.front().Arrives > now) return {};
  return chunks_.front().Bytes;
}

void inboundLine::take(size_t count) {
  queued_ -= count;
  chunks_.front().Bytes.erase(0, count);
  if (chunks_.front().Bytes.empty()) chunks_.pop_front();
}

std::optional<simClock::time_point> inboundLine::nextArrival() const {
  if (chunks_.empty()) return std::nullopt;
  return chunks_.front().Arrives;
}

}  // namespace kyp::sim
