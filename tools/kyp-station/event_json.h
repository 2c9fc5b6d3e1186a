#pragma once

#include <chrono>
#include <string>

#include "station_event.h"

namespace kyp {

// RFC 3339 in UTC with milliseconds: "2026-12-15T15:47:30.123Z".
std::string rfc3339(std::chrono::system_clock::time_point time);

// One event as one line of JSON, its line end included:
// {"time", "slot", "label" (only where the slot has one), "device" (or
// null), "event", then "kind", "percent",
// "error", "reason" and "message" where they apply}; the station's stopping
// is {"time", "event": "stopping", "devices": N}, and an event about the
// station rather than a slot (a warning without a slot) has neither
// "slot", "label" nor "device": {"time", "event": "warning", "message"}.
std::string eventJson(const stationEvent& event);

// The closing line: {"time", "event": "summary", "done": N, "failed": N},
// with "stopped": N after them where a stop left devices before their
// update, and "warnings": [texts] where a file could not be written.
std::string summaryJson(const runSummary& summary, std::chrono::system_clock::time_point time);

}  // namespace kyp
