#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device_book.h"
#include "digest/sha256.h"
#include "fleet_metrics.h"
#include "labels.h"
#include "service_record.h"
#include "settled_bundles.h"
#include "station_event.h"
#include "write_trouble.h"

namespace kyp {

// What the station keeps of its work beside the screen: a line of the
// service record for each device update as it ends, and the metrics file
// rewritten on every change of the counts. Either may be left out (an empty
// path). Driven by the station's loop alone, so lines are written one after
// the other, never two at once.
class recordKeeper {
 public:
  struct files {
    std::string Record;   // -record: appended to; "" for none
    std::string Metrics;  // -metrics: replaced; "" for none
  };
  // digests are the bundles' own, in their order (needed with a record).
  recordKeeper(files paths, const std::vector<settledBundle>& bundles,
               std::vector<fileDigest> digests, const slotLabels& labels, writeTrouble& trouble);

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
  std::vector<fileDigest> digests_;
  const slotLabels& labels_;
  writeTrouble& trouble_;
  std::string host_;
  std::optional<serviceRecord> record_;
  std::map<int, update> updates_;  // by device, from its "found" to its outcome
  fleetCounts counts_;
};

// The bundles' sizes and digests as the record gives them, read from their files.
result<std::vector<fileDigest>> digestBundles(const std::vector<settledBundle>& bundles);

}  // namespace kyp
