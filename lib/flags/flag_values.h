#pragma once

#include <cstdint>
#include <string_view>

namespace kyp::flags {

// A count: a whole decimal number, 0 or more, within int64_t, with no "+"
// and no white space. False for anything else, out then undefined.
bool toCount(std::string_view text, int64_t& out);

// A switch's value: 1, t, T, true, TRUE, True or 0, f, F, false, FALSE,
// False. False for anything else, out then false.
bool toSwitch(std::string_view text, bool& out);

}  // namespace kyp::flags
