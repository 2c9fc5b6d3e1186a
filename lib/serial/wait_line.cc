/*
 * Sifts the reader's lines until one settles the wait as an answer, a device error, a reader error
 * or a timeout.
 */
#include "serial/wait_line.h"

#include "base/escape.h"
#include "base/format.h"
#include "base/text.h"
#include "serial/deadline.h"

namespace kyp {
namespace {

error deviceError(std::string_view line) {
  constexpr std::string_view kWithMessage = "#KYPERR ";
  // The blank belongs to the prefix: "#KYPERR disk" gives "device: disk", while a bare "#KYPERR"
  // or "#KYPERRX" is shown whole.
  if (line.starts_with(kWithMessage)) line.remove_prefix(kWithMessage.size());
  return errorf("device: %s", controlEscaped(line));
}

}  // namespace

result<std::string> waitLine(lineReader& reader, std::string_view prefix,
                             std::chrono::nanoseconds limit, monotonicClock& clock) {
  const deadline until(clock, limit);
  // With a 3 s limit and lines taking 1 s each, reads begin at 0, 1 and 2 s, not at 3 s.
  while (!until.passed()) {
    lineResult got = reader.readLine();
    if (!got.Bytes.empty()) {
      const std::string_view line = trimUnicodeSpace(got.Bytes);
      // The prefix is tested first: a line is a device error only where it isn't awaited.
      if (line.starts_with(prefix)) return std::string(line);
      if (line.starts_with("#KYPERR")) return deviceError(line);
    }
    if (got.Err) return std::move(got.Err);
  }
  return errorf("timed out waiting for %s", prefix);
}

}  // namespace kyp
