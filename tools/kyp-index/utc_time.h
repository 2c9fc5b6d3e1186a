#pragma once

#include <cstdint>
#include <string>

namespace kyp::index {

// A unix time as "YYYY-MM-DD HH:MM:SS UTC"; a time beyond what the calendar
// functions take shows as "@<seconds>".
std::string utcTimeText(uint64_t seconds);

}  // namespace kyp::index
