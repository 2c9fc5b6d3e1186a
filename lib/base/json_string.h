#pragma once

#include <string>
#include <string_view>

namespace kyp {

// text as a JSON string literal, quotes included: " and \ escaped, the
// controls U+0000 to U+001F and DEL as \u00xx (lower-case hex), bytes that
// are not well-formed UTF-8 as U+FFFD, one for each such byte, and every
// other character as itself. A text in JSON is data for a program, so it is
// never escaped for a terminal here: that is the views' business.
std::string jsonQuoted(std::string_view text);

}  // namespace kyp
