#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>

namespace kyp::testing {

// One descriptor that readUntil reads, and the text its bytes are added to.
// Open turns false at its end of input or on a read error (EIO: the other end
// of a pseudo-terminal has gone).
struct inbound {
  int Fd = -1;
  std::string* Sink = nullptr;
  bool Open = true;
};

// Reads what comes on the open descriptors of from into their sinks until
// done() holds, every one of them has come to its end, or the deadline has
// passed; gives done()'s last answer. Descriptors are never closed here.
bool readUntil(std::span<inbound> from, const std::function<bool()>& done,
               std::chrono::steady_clock::time_point deadline);

// The same for one descriptor, with done asked about the sink.
bool readUntil(int fd, std::string& sink, const std::function<bool(const std::string&)>& done,
               std::chrono::steady_clock::time_point deadline);

}  // namespace kyp::testing
