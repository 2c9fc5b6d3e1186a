#include "flags/flag_values.h"

#include <charconv>

namespace kyp::flags {

bool toCount(std::string_view text, int64_t& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end && out >= 0;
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
