#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/error.h"
#include "base/replaceable_file.h"

namespace kyp::index {

// Writes text to path as a whole or not at all: into a temporary file beside
// it, synced, then renamed over path, so that a reader (a web server among
// them) sees the old file or the new one, never half of one. Only what
// replaceableFile allows is replaced. Errors read replaceableFile's or
// "write <path>: <reason>".
error replaceFile(const std::string& path, std::string_view text, mode_t mode);

}  // namespace kyp::index
