#pragma once

#include <cstdint>
#include <string_view>

#include "flags/argument_scan.h"

namespace kyp::flags {

// A count: a whole decimal number, 0 or more, within int64_t, with no "+"
// and no white space. False for anything else, out then undefined.
bool toCount(std::string_view text, int64_t& out);

// A count between low and high, both taken: malformed where toCount refuses
// the text, but for a run of digits too long for int64_t, which is out of
// range like any count outside the bounds. out is set only where taken.
stored toCountWithin(std::string_view text, int64_t low, int64_t high, int64_t& out);

// A switch's value: 1, t, T, true, TRUE, True or 0, f, F, false, FALSE,
// False. False for anything else, out then false.
bool toSwitch(std::string_view text, bool& out);

}  // namespace kyp::flags
