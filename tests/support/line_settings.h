#pragma once

#include <string>

namespace kyp::testing {

// The line settings of the terminal at path, as one comparable text;
// "unreadable" where it can't be opened or read.
std::string lineSettings(const std::string& path);

}  // namespace kyp::testing
