// kyp-sim: a simulated KYP on a pseudo-terminal, for developing and testing
// against the upload protocol without a device.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/console.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "device.h"
#include "event_log.h"
#include "pty.h"
#include "serve.h"
#include "sim_options.h"

namespace {

// Points link at target, replacing a symbolic link that is already there but
// nothing else.
void placeLink(const std::string& target, const std::string& link) {
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(link.c_str());
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    kyp::fatalf("symlink %s: %s", link, kyp::describeErrno(errno));
  }
}

// Stop signals wait for the serving loop, which ends cleanly on them.
void holdStopSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&set, sig);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

// The links that -tree asks for, to the device side at path; made again
// after each restart that brings a new node.
void placeTreeLinks(const kyp::sim::simOptions& opts, const std::string& path,
                    const std::string& id) {
  if (opts.Tree.empty()) return;
  for (const char* dir : {"serial", "serial/by-path", "serial/by-id"}) {
    ::mkdir(kyp::joinPath(opts.Tree, dir).c_str(), 0755);
  }
  if (!id.empty()) placeLink(path, kyp::joinPath(opts.Tree, "serial/by-id/" + id));
  placeLink(path, kyp::joinPath(opts.Tree, "serial/by-path/" + opts.Slot));
}

void removeTreeLinks(const kyp::sim::simOptions& opts, const std::string& id) {
  if (opts.Tree.empty()) return;
  ::unlink(kyp::joinPath(opts.Tree, "serial/by-path/" + opts.Slot).c_str());
  if (!id.empty()) ::unlink(kyp::joinPath(opts.Tree, "serial/by-id/" + id).c_str());
}

// Waits out a restart; false where a stop signal came meanwhile.
bool restartPause(std::chrono::milliseconds length) {
  sigset_t set;
  ::sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&set, sig);
  const struct timespec wait = {static_cast<time_t>(length.count() / 1000),
                                static_cast<long>(length.count() % 1000) * 1000000};
  return ::sigtimedwait(&set, nullptr, &wait) < 0;
}

}  // namespace

int main(int argc, char** argv) {
  holdStopSignals();
  kyp::ignoreBrokenPipes();
  const std::vector<std::string_view> args(argv + (argc > 0), argv + argc);
  const kyp::sim::simCommandLine line = kyp::sim::parseSimOptions(args);
  if (line.ExitStatus >= 0) {
    kyp::writeOut(line.OutText);
    kyp::writeErr(line.ErrText);
    return line.ExitStatus;
  }
  const kyp::sim::simOptions& opts = line.Opts;
  kyp::sim::eventLog log(opts.Log);
  kyp::sim::device dev(opts, log);
  std::string id = opts.Id;
  for (bool first = true;; first = false) {
    auto port = kyp::sim::pty::open();
    if (!port.ok()) kyp::fatalf("%v", port.err());
    if (!opts.Link.empty()) placeLink(port.value().devicePath(), opts.Link);
    placeTreeLinks(opts, port.value().devicePath(), id);
    if (first) kyp::writeOut(port.value().devicePath() + "\n");
    log.add("start", port.value().devicePath());
    if (first) {
      dev.powerOn(kyp::sim::simClock::now());
    } else {
      dev.cameBack(kyp::sim::simClock::now());
    }
    kyp::sim::serve(port.value(), dev, opts, log);
    removeTreeLinks(opts, id);
    if (!dev.away()) break;
    log.add("away");
    if (!restartPause(opts.ComeBack)) break;
    if (!opts.ComeBackAs.empty()) id = opts.ComeBackAs;
  }

  if (!opts.Link.empty()) ::unlink(opts.Link.c_str());
  log.add("stop");
  return 0;
}
