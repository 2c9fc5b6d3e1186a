#pragma once

#include <string>

#include "base/error.h"

namespace kyp {

// The whole contents of a file, read into one buffer without copies. Errors
// read "open <path>: <reason>" or "read <path>: <reason>"; a file too large
// for the memory the process may have, /dev/zero for one, gives
// "read <path>: cannot allocate memory".
result<std::string> readFile(const std::string& path);

// The same for a file already open at fd, read from where it stands; path
// names it in the errors.
result<std::string> readOpenFile(int fd, const std::string& path);

}  // namespace kyp
