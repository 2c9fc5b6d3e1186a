#pragma once

#include <string>

#include "base/error.h"

namespace kyp {

// The system's standard description of an error number in lower case and
// without the number, as in "no such file or directory".
std::string describeErrno(int errnum);

// An error whose text is the description of errnum.
error systemError(int errnum);

}  // namespace kyp
