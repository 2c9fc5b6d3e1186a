#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "event_log.h"
#include "sim_options.h"

namespace kyp::sim {

using simClock = std::chrono::steady_clock;

// How long bytes take on a line paced at baud, 10 bit times a byte; nothing
// where baud is 0 (full speed).
simClock::duration wireTime(size_t bytes, int64_t baud);

// Bytes for the host, to be written no earlier than Due. Line is what the log
// calls them. A line that runs on (-endless) sends filler without a line end
// from Due until RunsUntil, and its Bytes, the line end, only then.
struct outgoing {
  simClock::time_point Due;
  std::string Bytes;
  std::string Line;
  simClock::time_point RunsUntil = {};

  bool runsOn() const { return RunsUntil != simClock::time_point{}; }
};

// The KYP's side of the upload protocol: it reads the host's lines, answers a
// header "#KYPUPD n" with "#KYPRDY", takes exactly n bytes and answers
// "#KYPOK <note>", then restarts and waits for the next header. The options
// make it misbehave. It does no I/O on the link itself: its answers wait in
// the outbox until they are due.
class device {
 public:
  device(const simOptions& options, eventLog& log);

  // Power-on: the start-up lines.
  void powerOn(simClock::time_point now);
  // Takes the host's bytes in order and gives how many it consumed. It stops
  // early while answers are pending, since a device answers before it reads on,
  // and once it is unplugged.
  size_t take(std::string_view bytes, simClock::time_point now);
  // One status line of a chatty device.
  void chat(simClock::time_point now);

  std::deque<outgoing>& outbox() { return outbox_; }
  bool unplugged() const { return unplugged_; }
  // Gone for its restart (-come-back): its answer goes out before the side closes.
  bool away() const { return away_; }
  // Back on a new pseudo-terminal after its restart: powered on again.
  void cameBack(simClock::time_point now);

 private:
  size_t takeData(std::string_view bytes, simClock::time_point now);
  void hostLine(simClock::time_point now);
  void header(int64_t size, simClock::time_point now);
  void beginUpload(int64_t size, simClock::time_point now);
  void finishUpload(simClock::time_point now);
  void unplug(std::string_view when);
  void answer(const std::string& line, simClock::time_point now);
  void runOn(simClock::time_point now);
  void send(const std::string& line, simClock::time_point due);

  const simOptions& opts_;
  eventLog& log_;
  std::deque<outgoing> outbox_;
  simClock::time_point lastDue_;
  std::string line_;        // the host's line so far
  bool receiving_ = false;  // between the ready line and the last data byte
  int64_t expected_ = 0;
  int64_t received_ = 0;
  int64_t uploads_ = 0;
  int64_t headers_ = 0;
  int64_t rejected_ = 0;
  int64_t chats_ = 0;
  unique_fd saved_;
  std::string savedPath_;
  bool unplugged_ = false;
  bool away_ = false;
};

}  // namespace kyp::sim
