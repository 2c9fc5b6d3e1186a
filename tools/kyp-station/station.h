#pragma once

#include <string>
#include <vector>

#include "device_job.h"
#include "settled_bundles.h"
#include "station_options.h"
#include "station_view.h"

namespace kyp {

// Watches the slots under opts.Dev and brings each device that arrives up to
// date with bundles, up to opts.Jobs at once in the order they arrived, each
// device once per run. Ends with -once when none is left to do, or on
// SIGINT, SIGTERM or SIGHUP (taken as cleanUpOnInterrupt has it): the first
// lets the bundles on the wire finish, a second gives back every port and
// ends the process by that signal. Draws every event on view, then
// the summary, and gives it.
runSummary runStation(const stationOptions& opts, const std::vector<settledBundle>& bundles,
                      stationView& view, const jobTiming& timing = {});

}  // namespace kyp
