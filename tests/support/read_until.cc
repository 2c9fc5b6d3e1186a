/*
 * Collects bytes from several descriptors with poll under one deadline. Each round asks done
 * first, then polls the descriptors still open for the time left and reads once from each that is
 * ready, so done sees the sinks again after every round. The form for a single descriptor wraps it
 * in an inbound and uses the same loop.
 */
#include "support/read_until.h"

#include <cerrno>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace kyp::testing {
namespace {

using std::chrono::steady_clock;

void readSome(inbound& in) {
  char buffer[65536];
  const ssize_t n = ::read(in.Fd, buffer, sizeof buffer);
  if (n > 0) {
    in.Sink->append(buffer, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // EINTR and EAGAIN don't get here: they leave the descriptor open for the next round.
    in.Open = false;
  }
}

// Milliseconds to the deadline, rounded up so that poll never wakes early.
int millisecondsLeft(steady_clock::time_point deadline) {
  return static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now()).count());
}

}  // namespace

bool readUntil(std::span<inbound> from, const std::function<bool()>& done,
               steady_clock::time_point deadline) {
  for (;;) {
    if (done()) return true;
    std::vector<pollfd> fds;
    std::vector<inbound*> polled;
    for (inbound& in : from) {
      if (!in.Open) continue;
      fds.push_back({in.Fd, POLLIN, 0});
      polled.push_back(&in);
    }
    const int left = millisecondsLeft(deadline);
    if (fds.empty() || left <= 0) return false;
    if (::poll(fds.data(), fds.size(), left) < 0 && errno != EINTR) return false;
    for (size_t i = 0; i < fds.size(); ++i) {
      // Any event leads to a read, POLLHUP and POLLERR too, since only the read turns Open false.
      if (fds[i].revents != 0) readSome(*polled[i]);
    }
  }
}

bool readUntil(int fd, std::string& sink, const std::function<bool(const std::string&)>& done,
               steady_clock::time_point deadline) {
  inbound in{fd, &sink};
  return readUntil(
      std::span(&in, 1), [&] { return done(sink); }, deadline);
}

}  // namespace kyp::testing
