#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kyp::index {

// A release date as the index gives it, read for the checks. The updater
// compares dates as bytes, which follows time only where every date has one
// fixed width with the most significant part first: "YYYY-MM-DD" or
// "YYYY-MM-DDTHH:MM:SSZ" (UTC), which byte order keeps in time order even
// mixed, a day standing for its start.
struct dateReading {
  bool Fixed = false;              // one of the two fixed forms
  bool Calendar = false;           // a real calendar date (and time of day)
  std::optional<int64_t> Seconds;  // the moment meant, where the text can be read as one
};
dateReading readDate(std::string_view text);

// The first "YYYY-MM-DD" in a name that is a calendar date, not part of a
// longer run of digits; "" for none.
std::string dateInName(std::string_view name);

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970 in UTC.
std::string utcTimestamp(int64_t seconds);

}  // namespace kyp::index
