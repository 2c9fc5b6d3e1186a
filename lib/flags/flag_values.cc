/*
 * Turns option texts into counts and switches, with toCountWithin building on toCount to tell
 * malformed text from a number outside its bounds.
 */
#include "flags/flag_values.h"

#include <charconv>
#include <string_view>

namespace kyp::flags {

bool toCount(std::string_view text, int64_t& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // from_chars stops at the first character it can't use, so "5s" reads as 5 and fails at ptr ==
  // end; "-1" reads whole and fails at out >= 0.
  return !text.empty() && ec == std::errc() && ptr == end && out >= 0;
}

stored toCountWithin(std::string_view text, int64_t low, int64_t high, int64_t& out) {
  const stored outside{.Kind = stored::outOfRange, .Low = low, .High = high};
  int64_t count = 0;
  if (!toCount(text, count)) {
    // All digits yet refused means too long for int64_t.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
    return digits ? outside : stored{.Kind = stored::malformed};
  }
  if (count < low || count > high) return outside;
  out = count;
  return {};
}

bool toSwitch(std::string_view text, bool& out) {
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return out = true;
  }
  out = false;
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return true;
  }
  return false;
}

}  // namespace kyp::flags
