#pragma once

#include <string>

#include "base/error.h"

namespace kyp {

// Whether a rename may put a new file at path: where nothing is there (a
// dangling link among it) or a regular file is, the link followed. Anything
// else would be replaced by a plain file, and a device node that goes so,
// such as a /dev/null, is a machine's part gone. Errors read "<path> is a
// <kind>, not a regular file" (a character device, a block device, a
// directory, a FIFO, a socket), or "<path>: <reason>" where the path can't be
// looked at; the path escaped for a terminal.
error replaceableFile(const std::string& path);

}  // namespace kyp
