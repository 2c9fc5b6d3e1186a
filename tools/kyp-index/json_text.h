#pragma once

#include <string>
#include <string_view>

namespace kyp::index {

// text as a JSON string literal: " and \ escaped, control characters as
// \uXXXX, bytes that are not UTF-8 as U+FFFD, everything else as it is.
std::string jsonQuoted(std::string_view text);

}  // namespace kyp::index
