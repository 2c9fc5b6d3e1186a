#pragma once

#include <string>

#include "base/error.h"

namespace kyp {

// Makes a new directory "kyp-update<random number>" with mode 0700 in the
// system's temporary directory ($TMPDIR, or /tmp where that is unset or
// empty), drawing another number where the name exists. The error names the
// directory: "mkdir <path>: <reason>". An interrupt of the process removes
// the directory with its contents until removeTree has been called on it.
result<std::string> makeScratchDir();

// Deletes path with everything in it; failures are ignored.
void removeTree(const std::string& path);

}  // namespace kyp
