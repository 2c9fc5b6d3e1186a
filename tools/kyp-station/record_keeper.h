#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device_book.h"
#include "fleet_metrics.h"
#include "labels.h"
#include "service_record.h"
#include "settled_bundles.h"
#include "station_event.h"
#include "write_trouble.h"

namespace kyp {

// What the station keeps of its work beside the screen: a line of the
// service record for each device update as it ends, and the metrics file
// rewritten on every change of the counts (only where it is missing or a
// regular file: else the warning is replaceableFile's). Either may be left
// out (an empty path). Driven by the station's loop alone, so lines are written one after
// the other, never two at once.
class recordKeeper {
 public:
  struct files {
    std::string Record;   // -record: appended to; "" for none
    std::string Metrics;  // -metrics: replaced; "" for none
  };
  // The record names each bundle by its digest as settled.
  recordKeeper(files paths, const std::vector<settledBundle>& bundles, const slotLabels& labels,
               writeTrouble& trouble);

  // Opens the record and writes the first metrics. Trouble here is noted as
  // anywhere else: the warnings to show are given.
  std::vector<stationEvent> start();

  // An event about device d, its time set: "found" begins an update,
  // "accepted" counts a bundle, "done", "failed", "skipped" and "stopped"
  // end one (a stopped one is counted in none of the results).
  // Gives the warnings to show where a file could not be written.
  std::vector<stationEvent> heard(const deviceRecord& d, const stationEvent& e);

 private:
  struct update {
    std::chrono::system_clock::time_point Started;
    std::set<std::string> Accepted;  // the kinds of bundle the device accepted
  };
  void ended(const deviceRecord& d, const stationEvent& e, std::vector<stationEvent>& warnings);
  serviceEntry entryOf(const deviceRecord& d, const stationEvent& e, const update& u) const;
  void writeMetrics(std::vector<stationEvent>& warnings);
  void trouble(const std::string& what, const error& err, std::vector<stationEvent>& warnings);

  files paths_;
  const std::vector<settledBundle>& bundles_;
  const slotLabels& labels_;
  writeTrouble& trouble_;
  std::string host_;
  std::optional<serviceRecord> record_;
  std::map<int, update> updates_;  // by device, from its "found" to its outcome
  fleetCounts counts_;
};

}  // namespace kyp
