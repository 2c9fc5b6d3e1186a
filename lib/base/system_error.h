#pragma once

#include <string>

namespace kyp {

// The system's standard description of an error number in lower case and
// without the number, as in "no such file or directory": the one way a
// system error reaches a message, as a text ("open %s: %s"), or as an error
// of its own where there is nothing to add (error(describeErrno(errno))).
std::string describeErrno(int errnum);

}  // namespace kyp
