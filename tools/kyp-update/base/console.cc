#include "base/console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "base/system_error.h"
#include "base/write_all.h"

namespace kyp {

void openClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is the one just found closed, since those
    // below it are open by now.
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) fatal("open /dev/null: " + describeErrno(errno));
  }
}

void ignoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

// A console that can't take the text is not our failure to report.
void writeOut(std::string_view text) {
  (void)writeAll(STDOUT_FILENO, text);
}

void writeErr(std::string_view text) {
  (void)writeAll(STDERR_FILENO, text);
}

void fatal(std::string_view message) {
  std::string line = "error: ";
  line += message;
  line += '\n';
  writeErr(line);
  std::_Exit(1);
}

}  // namespace kyp
