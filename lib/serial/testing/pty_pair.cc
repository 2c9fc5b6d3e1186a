#include "serial/testing/pty_pair.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "base/write_all.h"
#include "support/read_until.h"

namespace kyp::testing {

ptyPair::ptyPair() : device_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  if (!device_.valid() || ::grantpt(device_.get()) != 0 || ::unlockpt(device_.get()) != 0) {
    std::perror("pseudo-terminal");
    std::abort();
  }
  path_ = ::ptsname(device_.get());
  terminal_.reset(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal_.valid()) {
    std::perror(path_.c_str());
    std::abort();
  }
}

// After a hang-up nothing can be sent, and the code under test sees the
// silence: that is what such a test looks at.
void ptyPair::send(std::string_view bytes) {
  (void)writeAll(device_.get(), bytes);
}

// A read that fails (EIO: the terminal end is not open any more) ends the wait
// as the time limit does.
std::string ptyPair::receiveUntil(std::string_view text, std::chrono::milliseconds limit) {
  const auto found = [&](const std::string& got) { return got.find(text) != std::string::npos; };
  if (!readUntil(device_.get(), pending_, found, std::chrono::steady_clock::now() + limit)) {
    return std::exchange(pending_, "");
  }
  const size_t end = pending_.find(text) + text.size();
  std::string got = pending_.substr(0, end);
  pending_.erase(0, end);
  return got;
}

std::string ptyPair::receive(size_t want, std::chrono::milliseconds limit) {
  const auto enough = [&](const std::string& got) { return got.size() >= want; };
  readUntil(device_.get(), pending_, enough, std::chrono::steady_clock::now() + limit);
  std::string got = pending_.substr(0, std::min(want, pending_.size()));
  pending_.erase(0, got.size());
  return got;
}

}  // namespace kyp::testing
