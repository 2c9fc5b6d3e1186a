#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/error.h"

namespace kyp::index {

// Whether a rename may put a new file at path: where nothing is there (a
// dangling link among it) or a regular file is, the link followed. Anything
// else would be replaced by a plain file, and a device node that goes so,
// such as a /dev/null, is a machine's part gone. Errors read "<path> is a
// <kind>, not a regular file" (a character device, a block device, a
// directory, a FIFO, a socket), or "<path>: <reason>" where the path can't be
// looked at; the path escaped for a terminal.
error replaceableFile(const std::string& path);

// Writes text to path as a whole or not at all: into a temporary file beside
// it, synced, then renamed over path, so that a reader (a web server among
// them) sees the old file or the new one, never half of one. Only what
// replaceableFile allows is replaced. Errors read replaceableFile's or
// "write <path>: <reason>".
error replaceFile(const std::string& path, std::string_view text, mode_t mode);

}  // namespace kyp::index
