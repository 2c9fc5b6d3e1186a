/*
 * Forks and execs programs for tests and gathers their output and exit status. spawn sets up the
 * child for both users: runProcess reads two pipes to their end and then reaps the child, while
 * childProcess leaves it running, hands out its output by lines and reaps it in stop. The child
 * moves to a process group of its own, so a kill of the negative pid also reaches what it has
 * started and left in that group.
 */
#include "support/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/write_all.h"
#include "support/privilege.h"
#include "support/read_until.h"

extern char** environ;

namespace kyp::testing {
namespace {

using clock = std::chrono::steady_clock;

std::vector<std::string> childEnvironment(const processOptions& o) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    // Whole names are compared: "TMPDIR=/x" in setEnv drops an inherited "TMPDIR=/tmp" but not
    // "TMPDIR2=/y".
    for (const auto& s : o.setEnv) drop |= s.substr(0, s.find('=')) == name;
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), o.setEnv.begin(), o.setEnv.end());
  return env;
}

// The pointers reach into v's strings, so v must outlive them unchanged; execve needs the null at
// the end.
std::vector<char*> pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Starts argv with its standard streams on in (-1: /dev/null), out and err.
pid_t spawn(std::vector<std::string> argv, const processOptions& o, int in, int out, int err) {
  std::vector<std::string> env = childEnvironment(o);
  std::vector<char*> args = pointers(argv), envp = pointers(env);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  ::setpgid(0, 0);
  if (in < 0) in = ::open("/dev/null", O_RDONLY);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  ::signal(SIGPIPE, SIG_DFL);
  // From here a failed set-up shows as the exit status: 125 for the capability, 126 for the
  // directory, 127 for the exec.
  if (o.unprivileged) {
    if (const error failed = dropAdminCapability()) {
      (void)writeAll(STDERR_FILENO, "cannot drop CAP_SYS_ADMIN: " + failed.text() + "\n");
      ::_exit(125);
    }
  }
  if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
  ::execve(args[0], args.data(), envp.data());
  ::_exit(127);
}

int decodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  // A program ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

void makePipe(unique_fd ends[2]) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ends[0].reset(fds[0]);
  ends[1].reset(fds[1]);
}

}  // namespace

processResult runProcess(const std::vector<std::string>& argv, const processOptions& o) {
  unique_fd out[2], err[2];
  makePipe(out), makePipe(err);
  const pid_t pid = spawn(argv, o, -1, out[1].get(), err[1].get());
  // While the parent holds a write end, its pipe never comes to an end, and the run would last
  // until the timeout.
  out[1].reset(), err[1].reset();

  processResult r;
  inbound streams[] = {{out[0].get(), &r.out}, {err[0].get(), &r.err}};
  readUntil(
      streams, [] { return false; }, clock::now() + o.timeout);
  // A pipe still open counts as a timeout, also where the program has ended but a process it
  // started holds the pipe.
  const bool timedOut = streams[0].Open || streams[1].Open;
  if (timedOut) ::kill(-pid, SIGKILL);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  r.status = timedOut ? -1 : decodeStatus(raw);
  return r;
}

childProcess::childProcess(const std::vector<std::string>& argv, const processOptions& o) {
  unique_fd out[2];
  makePipe(out);
  pid_ = spawn(argv, o, -1, out[1].get(), STDERR_FILENO);
  out_ = std::move(out[0]);
}

childProcess::~childProcess() {
  stop();
}

std::string childProcess::readLine(std::chrono::milliseconds limit) {
  const auto hasLine = [](const std::string& text) { return text.find('\n') != std::string::npos; };
  if (!readUntil(out_.get(), pending_, hasLine, clock::now() + limit)) return "";
  // Bytes after the line stay for the next call: "a\nb" gives "a" and leaves "b".
  const size_t nl = pending_.find('\n');
  std::string line = pending_.substr(0, nl);
  pending_.erase(0, nl + 1);
  return line;
}

int childProcess::stop() {
  // Once reaped, the pid may belong to another process, so later calls, the destructor's too, only
  // give the kept status.
  if (pid_ < 0) return status_;
  ::kill(pid_, SIGTERM);
  int raw = 0;
  // 500 waits of 10 ms give the program about 5 s to end before its whole group is killed.
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = decodeStatus(raw);
      pid_ = -1;
      return status_;
    }
    ::usleep(10000);
  }
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, &raw, 0);
  status_ = decodeStatus(raw);
  pid_ = -1;
  return status_;
}

std::string builtProgram(const std::string& name) {
  const char* dir = std::getenv("KYP_BIN_DIR");
  return std::string(dir ? dir : "build/bin") + "/" + name;
}

}  // namespace kyp::testing
