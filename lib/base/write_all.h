#pragma once

#include <string_view>

#include "base/error.h"

namespace kyp {

// Writes all of bytes to fd, going on after partial writes and after
// interruptions by signals. The error is the system's description.
error writeAll(int fd, std::string_view bytes);

}  // namespace kyp
