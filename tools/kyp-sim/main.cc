// kyp-sim: a simulated KYP on a pseudo-terminal, for developing and testing
// against the upload protocol without a device.

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/console.h"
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
    kyp::fatalf("symlink %s: %w", link, kyp::systemError(errno));
  }
}

// Stop signals wait for the serving loop, which ends cleanly on them.
void holdStopSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&set, sig);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  holdStopSignals();
  kyp::ignoreBrokenPipes();
  const kyp::sim::simOptions opts =
      kyp::sim::parseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  kyp::sim::eventLog log(opts.Log);
  auto port = kyp::sim::pty::open();
  if (!port.ok()) kyp::fatalf("%v", port.err());
  if (!opts.Link.empty()) placeLink(port.value().devicePath(), opts.Link);
  kyp::writeOut(port.value().devicePath() + "\n");
  log.add("start", port.value().devicePath());

  kyp::sim::device dev(opts, log);
  dev.powerOn(kyp::sim::simClock::now());
  kyp::sim::serve(port.value(), dev, opts, log);

  if (!opts.Link.empty()) ::unlink(opts.Link.c_str());
  log.add("stop");
  return 0;
}
