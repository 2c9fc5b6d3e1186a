#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace kyp {

// What a station has done so far, for a monitoring system to read (-metrics).
struct fleetCounts {
  int64_t Done = 0;  // device updates ended so
  int64_t Failed = 0;
  int64_t Skipped = 0;
  int64_t Stopped = 0;    // waiting at a stop: their update never began
  int64_t Active = 0;     // device updates begun and not yet ended
  int64_t BytesSent = 0;  // the bundles that devices accepted
  int64_t LastDone = 0;   // when the last update ended done, in seconds since 1970; 0 for none
};

// The counts in the text format that Prometheus scrapes and node_exporter's
// textfile collector reads, each metric with its HELP and TYPE:
// kyp_station_devices_total{result="done|failed|skipped|stopped"},
// kyp_station_devices_active, kyp_station_bytes_sent_total,
// kyp_station_last_done_timestamp_seconds and kyp_station_info{version} 1.
std::string metricsText(const fleetCounts& counts, const std::string& version);

// A label's value as the text format writes it: \, " and the line end escaped.
std::string metricsLabelValue(const std::string& value);

// Replaces the file at path with text whole: written to a temporary file
// beside it, synced, then renamed over it, so a reader finds the old
// contents or the new, never part of them. Errors name the step and the
// file: "open <tmp>: <reason>", "write <tmp>: ...", "rename <tmp>: ...".
error replaceFile(const std::string& path, const std::string& text);

}  // namespace kyp
