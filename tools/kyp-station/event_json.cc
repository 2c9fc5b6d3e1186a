#include "event_json.h"

#include <cstdio>
#include <ctime>

#include "base/escape.h"
#include "base/format.h"
#include "base/utf8.h"

namespace kyp {

std::string jsonString(std::string_view text) {
  const std::string safe = controlEscaped(text);
  std::string out = "\"";
  std::string_view rest = safe;
  while (!rest.empty()) {
    const size_t length = decodeUtf8(rest).Length;
    if (length == 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\\\x%02x", static_cast<unsigned char>(rest[0]));
      out += hex;
      rest.remove_prefix(1);
      continue;
    }
    if (rest[0] == '"' || rest[0] == '\\') out += '\\';
    out += rest.substr(0, length);
    rest.remove_prefix(length);
  }
  return out + "\"";
}

std::string rfc3339(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count() % 1000));
  return text;
}

std::string eventJson(const stationEvent& event) {
  std::string line =
      format("{\"time\": \"%s\", \"slot\": %s, \"device\": %s, \"event\": \"%s\"",
             rfc3339(event.Time), jsonString(event.Slot),
             event.Device ? jsonString(*event.Device) : "null", eventName(event.Event));
  if (!event.Kind.empty()) line += format(", \"kind\": \"%s\"", event.Kind);
  if (event.Event == eventKind::progress) line += format(", \"percent\": %d", event.Percent);
  if (event.Event == eventKind::failed) line += format(", \"error\": %s", jsonString(event.Error));
  return line + "}\n";
}

std::string summaryJson(const runSummary& summary, std::chrono::system_clock::time_point time) {
  return format("{\"time\": \"%s\", \"event\": \"summary\", \"done\": %d, \"failed\": %d}\n",
                rfc3339(time), summary.Done.size(), summary.Failed.size());
}

}  // namespace kyp
