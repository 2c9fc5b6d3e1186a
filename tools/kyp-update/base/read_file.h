#pragma once

#include <string>

#include "base/error.h"

namespace kyp {

// The whole contents of a file, read into one buffer without copies. Errors
// read "open <path>: <reason>" or "read <path>: <reason>"; a file too large
// for the memory the process may have, /dev/zero for one, gives
// "read <path>: cannot allocate memory".
result<std::string> readFile(const std::string& path);

}  // namespace kyp
