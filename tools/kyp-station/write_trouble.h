#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "station_event.h"

namespace kyp {

// The files the station keeps beside its updates (the logs, the record, the
// metrics) that could not be written once it was under way. Such a failure
// never undoes an update; it is told once as a warning, listed in the
// summary and makes the exit status 1. Kept by the station's loop alone.
class writeTrouble {
 public:
  // Notes that writing what (a file's name) failed with err. Gives the
  // warning to show, "<what>: <err>", the first time for what; none after.
  std::optional<stationEvent> note(const std::string& what, const error& err);
  // Each trouble noted, as its warning's message, in order.
  const std::vector<std::string>& told() const { return told_; }

 private:
  std::set<std::string> seen_;
  std::vector<std::string> told_;
};

}  // namespace kyp
