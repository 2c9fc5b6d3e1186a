/*
 * Runs kyp-sim as a background process and reads back what it leaves in a temporary directory. The
 * constructor takes the first line of its output as the port; events parses the log file anew at
 * each call, and the bundles are read from numbered files.
 */
#include "support/simulator.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

namespace kyp::testing {
namespace {

std::vector<std::string> withRecords(const tempDir& dir, const std::vector<std::string>& options,
                                     bool keepBundles) {
  std::vector<std::string> argv = {builtProgram("kyp-sim"), "-log", dir / "events.log"};
  if (keepBundles) argv.insert(argv.end(), {"-save", dir.path()});
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

}  // namespace

// The members are set in the order dir_, process_, port_: the command line needs the directory,
// and the port needs the running process.
simulator::simulator(const std::vector<std::string>& options, bool keepBundles)
    : process_(withRecords(dir_, options, keepBundles)), port_(process_.readLine()) {
  if (port_.empty()) throw std::runtime_error("kyp-sim printed no port");
}

std::vector<simEvent> simulator::events() const {
  std::vector<simEvent> list;
  std::istringstream log(slurp(dir_ / "events.log"));
  for (std::string line; std::getline(log, line);) {
    std::istringstream fields(line);
    simEvent e;
    fields >> e.Time >> e.Kind;
    // The rest of the line keeps its inner spaces; a line with only a time and a kind leaves
    // Detail empty.
    std::getline(fields >> std::ws, e.Detail);
    list.push_back(std::move(e));
  }
  return list;
}

std::vector<simEvent> simulator::events(const std::string& kind) const {
  std::vector<simEvent> list;
  for (simEvent& e : events()) {
    if (e.Kind == kind) list.push_back(std::move(e));
  }
  return list;
}

std::string simulator::bundle(int n) const {
  return slurp(dir_ / ("bundle-" + std::to_string(n) + ".bin"));
}

bool simulator::hasBundle(int n) const {
  struct stat st {};
  return ::stat((dir_ / ("bundle-" + std::to_string(n) + ".bin")).c_str(), &st) == 0;
}

}  // namespace kyp::testing
