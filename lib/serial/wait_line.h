#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "serial/line_reader.h"
#include "serial/monotonic_clock.h"

namespace kyp {

// The next device line, white space trimmed, that begins with prefix; lines
// that match nothing are skipped; an overlong line counts by the first bytes
// that the reader keeps of it. A line beginning with "#KYPERR" ends the wait
// with "device: <message>". The deadline is looked at only before each line is
// asked for, so a line asked for in time counts even where it comes late;
// after the deadline the error is "timed out waiting for <prefix>". Errors of
// the reader are given unchanged, once any bytes that came with them have been
// looked at.
result<std::string> waitLine(lineReader& reader, std::string_view prefix,
                             std::chrono::nanoseconds limit, monotonicClock& clock = steadyClock());

}  // namespace kyp
