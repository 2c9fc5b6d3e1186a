#include "base/console.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "base/write_all.h"

namespace kyp {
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
