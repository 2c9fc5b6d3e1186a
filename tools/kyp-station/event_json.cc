/*
 * Turns the station's events and its closing summary into JSON, one object a line. Both writers
 * build the line from left to right, starting with the time from rfc3339, and each optional part
 * brings its own leading comma, so leaving one out never breaks the object.
 */
#include "event_json.h"

#include <cstdio>
#include <ctime>

#include "base/format.h"
#include "base/json_string.h"

namespace kyp {

std::string rfc3339(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
  // Splits the count into whole seconds for the calendar and a rest for the fraction:
  // 1765815087123 gives 1765815087 and 123, written as "2025-12-15T16:11:27.123Z".
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  // tm counts years from 1900 and months from 0, so 125 and 11 stand for 2025 and 12. The cast is
  // needed because %03d reads an int and the rest has a wider type.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count() % 1000));
  return text;
}

std::string eventJson(const stationEvent& event) {
  // Returns early because this event is about the whole station: it has a count of devices and
  // none of the fields below.
  if (event.Event == eventKind::stopping) {
    return format("{\"time\": \"%s\", \"event\": \"stopping\", \"devices\": %d}\n",
                  rfc3339(event.Time), event.Devices);
  }
  std::string line = format("{\"time\": \"%s\"", rfc3339(event.Time));
  if (!event.Slot.empty()) {
    // A slot without a label has no "label": the lines are then as they were before labels.
    const std::string label =
        event.Label ? format(", \"label\": %s", jsonQuoted(*event.Label)) : "";
    // An unknown device is the bare word null, not a quoted string, so a reader can tell it from a
    // device named "null".
    line += format(", \"slot\": %s%s, \"device\": %s", jsonQuoted(event.Slot), label,
                   event.Device ? jsonQuoted(*event.Device) : "null");
  }
  line += format(", \"event\": \"%s\"", eventName(event.Event));
  if (!event.Kind.empty()) line += format(", \"kind\": %s", jsonQuoted(event.Kind));
  if (event.Event == eventKind::progress) line += format(", \"percent\": %d", event.Percent);
  // The error is written for a failed event even when it is empty, unlike the kind above, which is
  // then left out.
  if (event.Event == eventKind::failed) line += format(", \"error\": %s", jsonQuoted(event.Error));
  if (event.Event == eventKind::skipped) {
    line += format(", \"reason\": %s", jsonQuoted(event.Reason));
  }
  if (event.Event == eventKind::warning) {
    line += format(", \"message\": %s", jsonQuoted(event.Message));
  }
  return line + "}\n";
}

std::string summaryJson(const runSummary& summary, std::chrono::system_clock::time_point time) {
  std::string line =
      format("{\"time\": \"%s\", \"event\": \"summary\", \"done\": %d, \"failed\": %d",
             rfc3339(time), summary.Done.size(), summary.Failed.size());
  if (!summary.Stopped.empty()) line += format(", \"stopped\": %d", summary.Stopped.size());
  if (summary.Warnings.empty()) return line + "}\n";
  line += ", \"warnings\": [";
  for (size_t i = 0; i < summary.Warnings.size(); ++i) {
    // The comma goes before each text but the first, so two warnings give ["a", "b"] with none
    // trailing.
    line += (i > 0 ? ", " : "") + jsonQuoted(summary.Warnings[i]);
  }
  return line + "]}\n";
}

}  // namespace kyp
