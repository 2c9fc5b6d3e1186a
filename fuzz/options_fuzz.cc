// The command-line parser over argument vectors cut from the input at NUL
// bytes (the first piece is the program's name). The parser must not crash,
// and where it ends the process it does so with status 0 or 2 and the text
// that its core describes. The exiting wrapper runs in a child, so that its
// exit is observed rather than taken for a crash.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace {

constexpr int kReturned = 3;  // the child's status where the wrapper returned

std::vector<std::string> splitAtNul(std::string_view data) {
  std::vector<std::string> parts;
  if (data.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t nul = data.find('\0', start);
    parts.emplace_back(data.substr(start, nul - start));
    if (nul == std::string_view::npos) return parts;
    start = nul + 1;
  }
}

void check(bool ok) {
  if (!ok) std::abort();
}

// Ends the child with the status that exit was given, before the fuzzer's own
// exit handler (registered earlier, so run later) can take it for a crash.
void endWithStatus(int status, void*) {
  _exit(status);
}

bool startsWithMessage(std::string_view text) {
  for (std::string_view m :
       {"bad flag syntax: ", "flag provided but not defined: -", "flag needs an argument: -"}) {
    if (text.starts_with(m)) return true;
  }
  return false;
}

// Runs the exiting wrapper in a child; gives its exit status and what it
// wrote on standard error.
std::pair<int, std::string> runWrapper(int argc, const char* const* argv) {
  int pipeFds[2];
  check(pipe(pipeFds) == 0);
  const pid_t child = fork();
  check(child >= 0);
  if (child == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], STDERR_FILENO);
    on_exit(endWithStatus, nullptr);
    (void)kyp::parseCommandLine(argc, argv);
    _exit(kReturned);
  }
  close(pipeFds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  check(waitpid(child, &status, 0) == child);
  check(WIFEXITED(status));
  return {WEXITSTATUS(status), text};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> parts =
      splitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<const char*> argv;
  for (const std::string& p : parts) argv.push_back(p.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(parts.size());

  const kyp::commandLine line = kyp::readCommandLine(argc, argv.data());
  const std::string usage = kyp::usageListing(argc > 0 ? parts[0] : "kyp-update");
  switch (line.ExitStatus) {
    case -1:
      check(line.ErrText.empty());
      break;
    case 0:
      check(line.ErrText == usage);
      break;
    case 2:
      check(line.ErrText.ends_with("\n" + usage) && startsWithMessage(line.ErrText));
      break;
    default:
      check(false);
  }

  // A child costs far more than a parse: one input in 256, chosen by its
  // bytes so that a finding replays, runs the wrapper.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (std::hash<std::string_view>{}(bytes) % 256 != 0) return 0;
  const auto [status, errText] = runWrapper(argc, argv.data());
  check(status == (line.ExitStatus < 0 ? kReturned : line.ExitStatus));
  check(errText == line.ErrText);
  return 0;
}
