#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace kyp::testing {

struct processOptions {
  std::vector<std::string> setEnv{};  // "NAME=value", added or replacing
  std::string cwd{};                  // "" keeps the current directory
  std::chrono::milliseconds timeout{std::chrono::minutes(5)};
  // Run without CAP_SYS_ADMIN, which would let it past a terminal held for
  // exclusive use: how an ordinary user's run behaves, also where the tests
  // run as root.
  bool unprivileged = false;
};

struct processResult {
  int status = -1;  // exit status; 128 + signal number where a signal ended it; -1 on timeout
  std::string out;
  std::string err;
};

// Runs a program to its end and captures both output streams.
processResult runProcess(const std::vector<std::string>& argv, const processOptions& options = {});

// A program running in the background with its standard output on a pipe; it
// is ended with SIGTERM (then SIGKILL) when the object goes away.
class childProcess {
 public:
  childProcess(const std::vector<std::string>& argv, const processOptions& options = {});
  ~childProcess();
  childProcess(const childProcess&) = delete;
  childProcess& operator=(const childProcess&) = delete;

  // The next line of its standard output without the line end; "" after the
  // time limit or at end of output.
  std::string readLine(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Sends SIGTERM, waits, and gives the exit status as runProcess does.
  int stop();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  unique_fd out_;
  std::string pending_;
  int status_ = -1;
};

// The path of a program built by this project ($KYP_BIN_DIR/name).
std::string builtProgram(const std::string& name);

}  // namespace kyp::testing
