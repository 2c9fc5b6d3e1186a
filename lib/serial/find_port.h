#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "serial/port_calls.h"

namespace kyp {

// The serial device nodes in dir ("/dev" for the program), as full paths in
// byte order of their names. Fails where dir can't be read. Built-in ports
// (ttyS, ttyHS) are opened through calls to see whether they answer.
result<std::vector<std::string>> listSerialPorts(const std::string& dir,
                                                 portCalls& calls = systemPortCalls());

// The device's port chosen by name from the listing of "/dev"; "" where none
// qualifies or the listing fails.
std::string findPort();

// The choice among listed port paths; "" where none qualifies.
std::string choosePort(const std::vector<std::string>& ports);

}  // namespace kyp
