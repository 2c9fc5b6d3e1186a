#pragma once

#include <string>

#include "base/error.h"

namespace kyp {

// The SHA-256 digest of the file at path as 64 lower-case hex digits, read
// piece by piece. Errors read "open <path>: <reason>" or "read <path>: <reason>".
result<std::string> fileSha256(const std::string& path);

}  // namespace kyp
