#include "device/wait_line.h"

#include "base/escape.h"
#include "base/format.h"
#include "device/deadline.h"

namespace kyp {
namespace {

// The UTF-8 forms of Unicode's white space. A valid encoding can only be read
// one way, so matching these at either end trims exactly what decoding would.
constexpr std::string_view kSpaces[] = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
};

size_t leadingSpace(std::string_view text) {
  for (std::string_view space : kSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

size_t trailingSpace(std::string_view text) {
  for (std::string_view space : kSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

error deviceError(std::string_view line) {
  constexpr std::string_view kWithMessage = "#KYPERR ";
  if (line.starts_with(kWithMessage)) line.remove_prefix(kWithMessage.size());
  return errorf("device: %s", controlEscaped(line));
}

}  // namespace

std::string_view trimSpace(std::string_view line) {
  while (size_t n = leadingSpace(line)) line.remove_prefix(n);
  while (size_t n = trailingSpace(line)) line.remove_suffix(n);
  return line;
}

result<std::string> waitLine(lineReader& reader, std::string_view prefix,
                             std::chrono::nanoseconds limit, monotonicClock& clock) {
  const deadline until(clock, limit);
  while (!until.passed()) {
    lineResult got = reader.readLine();
    if (!got.Bytes.empty()) {
      const std::string_view line = trimSpace(got.Bytes);
      // The prefix is tested first: a line is a device error only where it isn't awaited.
      if (line.starts_with(prefix)) return std::string(line);
      if (line.starts_with("#KYPERR")) return deviceError(line);
    }
    if (got.Err) return std::move(got.Err);
  }
  return errorf("timed out waiting for %s", prefix);
}

}  // namespace kyp
