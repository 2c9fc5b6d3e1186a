#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace kyp {

// The whole of a key or signature file, read with a bound: such files are a
// few hundred bytes, and one from elsewhere may be anything. Errors read
// "open <path>: <reason>", "read <path>: <reason>" or "<path> is larger than
// <limit> bytes".
result<std::string> readSmallFile(const std::string& path, size_t limit);

}  // namespace kyp
