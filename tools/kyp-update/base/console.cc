#include "base/console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace kyp {
namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A console that can't take the text is not our failure to report.
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

void ignoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

void writeOut(std::string_view text) {
  writeAll(STDOUT_FILENO, text);
}

void writeErr(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

void fatal(std::string_view message) {
  std::string line = "error: ";
  line += message;
  line += '\n';
  writeErr(line);
  std::_Exit(1);
}

}  // namespace kyp
