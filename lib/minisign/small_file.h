#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace kyp {

// The whole of a key or signature file, read with a bound: such files are a
// few hundred bytes, and one from elsewhere may be anything. Only a regular
// file is read: a FIFO or a device would hold the read forever or pour out
// bytes without end. Errors read "open <path>: <reason>", "<path> is no
// regular file", "read <path>: <reason>" or "<path> is larger than <limit>
// bytes".
result<std::string> readSmallFile(const std::string& path, size_t limit);

// The same for a caller that names the file itself: errors read "open:
// <reason>", "no regular file", "read: <reason>" or "larger than <limit>
// bytes".
result<std::string> readSmallFileUnnamed(const std::string& path, size_t limit);

}  // namespace kyp
