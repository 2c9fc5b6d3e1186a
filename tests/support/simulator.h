#pragma once

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace kyp::testing {

// One line of the simulator's event log.
struct simEvent {
  double Time = 0;     // seconds on the monotonic clock (std::chrono::steady_clock)
  std::string Kind;    // start, open, close, header, line, sent, data-begin, data-end,
                       // saved, unplugged, stop
  std::string Detail;  // header: the size; sent: the line; data-end: the bytes taken; ...
};

// A running kyp-sim: a simulated KYP on a fresh pseudo-terminal, with its log
// and the bundles it receives kept in a directory of its own. Stopped (SIGTERM)
// when the object goes away. Throws std::runtime_error where it doesn't start.
class simulator {
 public:
  // options are kyp-sim's own, such as {"-reject", "4"}; -log is added, and
  // -save where the bundles are kept (saving costs time that a measurement of
  // speed may not want).
  explicit simulator(const std::vector<std::string>& options = {}, bool keepBundles = true);

  // The device side of the pseudo-terminal: the port to give kyp-update.
  const std::string& port() const { return port_; }

  // Everything logged so far, in order; with a kind, only those events. The
  // device logs what it took before it answers, so after kyp-update has ended
  // its whole exchange is there.
  std::vector<simEvent> events() const;
  std::vector<simEvent> events(const std::string& kind) const;

  // The bundle of upload n (from 1) as the device received it, "" where there
  // was none; exists tells the two apart.
  std::string bundle(int n) const;
  bool hasBundle(int n) const;

  // Stops the simulator and gives its exit status (0 on a clean stop).
  int stop() { return process_.stop(); }

 private:
  tempDir dir_;
  childProcess process_;
  std::string port_;
};

}  // namespace kyp::testing
