#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "labels.h"
#include "settled_bundles.h"
#include "station_options.h"
#include "station_view.h"

namespace kyp {

// The station's fixed times, which tests may shorten.
struct jobTiming {
  std::chrono::milliseconds RestartPause{6000};  // after a bundle, before the device is looked for
  std::chrono::milliseconds RearmAfter{10000};   // gone longer than this: plugged in again
  std::chrono::milliseconds Budget{0};           // a bundle's time on its port; 0 by its size
};

// What a run keeps beside the screen needs besides the options: the slots'
// labels.
struct stationRecords {
  slotLabels Labels;
};

// From this call on, the first two SIGINT, SIGTERM or SIGHUP are told on
// the returned descriptor for runStation, and only a third ends the process
// at once. Made before the operator is told that the station watches.
unique_fd stopSignals();

// Watches the slots under opts.Dev and brings each device that arrives up to
// date with bundles, up to opts.Jobs at once in the order they arrived, each
// device once per run (deviceBook keeps track of them). Ends with -once
// when none is left to do, or on SIGINT, SIGTERM or SIGHUP (taken as
// cleanUpOnInterrupt has it): the first lets the bundles on the wire finish
// and begins no other, a second aborts them, draws the summary and ends the
// process by that signal. Draws every event on view, then the summary, and
// gives it. Each device update that ends is a line of the -record file and
// every change of the counts rewrites the -metrics file; where either can't
// be written, a warning is shown and listed in the summary, and the update
// goes on.
runSummary runStation(const stationOptions& opts, const std::vector<settledBundle>& bundles,
                      stationView& view, const unique_fd& stops, const jobTiming& timing = {},
                      const stationRecords& records = {});

}  // namespace kyp
