#pragma once

#include <cstdint>
#include <optional>

#include "device.h"

namespace kyp::sim {

// The bytes of a line that runs on (-endless), written to the host for as long
// as the line lasts: as fast as the host takes them, or with -baud as the line
// would carry them. They hold no line end and no white space.
class runOnFiller {
 public:
  explicit runOnFiller(int64_t baud) : baud_(baud) {}

  // Writes what of the filler is due by now and fits without waiting.
  void write(int master, const outgoing& line, simClock::time_point now);
  // Whether the serving loop waits for room on the master: at full speed.
  bool waitsForRoom() const { return baud_ <= 0; }
  // When the serving loop has to come back to the line; none for a line that
  // never ends and waits for room only.
  std::optional<simClock::time_point> nextWake(const outgoing& line) const;
  // Ends the line: gives how many filler bytes went out, and starts afresh.
  int64_t finish();
  // Whether write has been called since the last finish.
  bool started() const { return started_; }

 private:
  const int64_t baud_;
  bool started_ = false;
  int64_t written_ = 0;
};

}  // namespace kyp::sim
