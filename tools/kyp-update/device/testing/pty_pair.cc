/*
 * Gives a test both ends of a pseudo-terminal: the test writes and reads at the device end, while
 * code under test can open the terminal end by its path. Both receive functions take from pending_
 * before they read, so bytes left over by one call serve the next, whichever function it is.
 */
#include "device/testing/pty_pair.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace kyp::testing {

ptyPair::ptyPair() : device_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  if (!device_.valid() || ::grantpt(device_.get()) != 0 || ::unlockpt(device_.get()) != 0) {
    std::perror("pseudo-terminal");
    std::abort();
  }
  // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
  path_ = ::ptsname(device_.get());
  terminal_.reset(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal_.valid()) {
    std::perror(path_.c_str());
    std::abort();
  }
}

// Goes on after a partial write; any error but EINTR ends it with the rest unsent and no report.
void ptyPair::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(device_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// With "OK\nrest" pending, a search for "OK\n" returns that and keeps "rest". When time runs out
// or a read fails, everything gathered is returned without the text, and nothing stays pending.
std::string ptyPair::receiveUntil(std::string_view text, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const size_t at = pending_.find(text); at != std::string::npos) {
      std::string got = pending_.substr(0, at + text.size());
      pending_.erase(0, at + text.size());
      return got;
    }
    // Worked out anew each round, so limit bounds the whole wait and not each poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd fd{device_.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[65536];
    const ssize_t n = ::read(device_.get(), buffer, sizeof buffer);
    // EIO: the terminal end is not open (any more).
    if (n <= 0) break;
    pending_.append(buffer, static_cast<size_t>(n));
  }
  return std::exchange(pending_, "");
}

std::string ptyPair::receive(size_t want, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (pending_.size() < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd fd{device_.get(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[65536];
    const ssize_t n =
        ::read(device_.get(), buffer, std::min(sizeof buffer, want - pending_.size()));
    if (n <= 0) break;
    pending_.append(buffer, static_cast<size_t>(n));
  }
  // An earlier receiveUntil may have left more than want: of "abcdef" with want 4, "ef" stays
  // pending. After a timeout the result is shorter than want.
  std::string got = pending_.substr(0, std::min(want, pending_.size()));
  pending_.erase(0, got.size());
  return got;
}

}  // namespace kyp::testing
