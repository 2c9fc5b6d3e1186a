#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "device.h"

namespace kyp::sim {

// The host's bytes on their way to the device. At full speed they arrive as
// soon as they are read. Paced, each arrives when the line would have carried
// it, and the simulator reads only a little ahead, so that the host's writes
// wait on the pseudo-terminal as they would on a real line.
class inboundLine {
 public:
  explicit inboundLine(int64_t baud);

  // Whether there is room to read ahead.
  bool wantsMore() const;
  // Reads what the host wrote and fits the room.
  void read(int master, simClock::time_point now);
  // The bytes that have arrived by now and are not yet taken.
  std::string_view arrived(simClock::time_point now) const;
  void take(size_t count);
  // When the next bytes arrive; none where nothing is read ahead.
  std::optional<simClock::time_point> nextArrival() const;

 private:
  struct chunk {
    std::string Bytes;
    simClock::time_point Arrives;
  };

  const int64_t baud_;
  const size_t room_;
  std::deque<chunk> chunks_;
  size_t queued_ = 0;
  // When the line has carried all that was read: while the host keeps it
  // busy, the next bytes follow from here rather than from when they were read.
  simClock::time_point lineFree_;
};

}  // namespace kyp::sim
