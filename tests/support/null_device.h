#pragma once

#include <string>

namespace kyp::testing {

// Makes a character device at path with the numbers of /dev/null, a node
// that a test may see harmed without harming the machine. False where this
// process may not make one (no root, or a container that forbids it), for
// the test to skip.
bool makeNullDevice(const std::string& path);

// Whether path is, without following a link, a character device with the
// numbers of /dev/null.
bool isNullDevice(const std::string& path);

}  // namespace kyp::testing
