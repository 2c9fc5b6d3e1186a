#include "support/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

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
    for (const auto& s : o.setEnv) drop |= s.substr(0, s.find('=')) == name;
    if (!drop) env.push_back(entry);
  }
  env.insert(env.end(), o.setEnv.begin(), o.setEnv.end());
  return env;
}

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
  if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
  ::execve(args[0], args.data(), envp.data());
  ::_exit(127);
}

int decodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

void makePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

processResult runProcess(const std::vector<std::string>& argv, const processOptions& o) {
  int out[2], err[2];
  makePipe(out), makePipe(err);
  const pid_t pid = spawn(argv, o, -1, out[1], err[1]);
  ::close(out[1]), ::close(err[1]);

  processResult r;
  const auto deadline = clock::now() + o.timeout;
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  bool timedOut = false;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  r.status = timedOut ? -1 : decodeStatus(raw);
  return r;
}

childProcess::childProcess(const std::vector<std::string>& argv, const processOptions& o) {
  int out[2];
  makePipe(out);
  pid_ = spawn(argv, o, -1, out[1], STDERR_FILENO);
  ::close(out[1]);
  out_ = out[0];
}

childProcess::~childProcess() {
  stop();
  if (out_ >= 0) ::close(out_);
}

std::string childProcess::readLine(std::chrono::milliseconds limit) {
  const auto deadline = clock::now() + limit;
  for (;;) {
    const size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0) return "";
    struct pollfd p = {out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return "";
    pending_.append(buf, static_cast<size_t>(n));
  }
}

int childProcess::stop() {
  if (pid_ < 0) return status_;
  ::kill(pid_, SIGTERM);
  int raw = 0;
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
