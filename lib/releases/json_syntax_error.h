#pragma once

#include <string_view>

#include "base/error.h"

namespace kyp {

// The error for a JSON text that stops being JSON at byte c: "invalid
// character 'x' <where>", where <where> says what the scan expected there,
// such as "after object key" or "in literal true (expecting 'r')". The byte is
// shown escaped where it would not print, and a byte beyond ASCII as the
// Latin-1 letter it codes.
error jsonSyntaxError(char c, std::string_view where);

}  // namespace kyp
