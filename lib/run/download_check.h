#pragma once

#include "base/error.h"
#include "releases/releases.h"

namespace kyp {

// Holds a downloaded release file to what the index states of it, where the
// index states it well formed (a size of 0 or more, a digest of 64 hex
// digits in either case); a release that states neither passes unread. The
// file is named as the download's own lines name it, by the last element of
// its File: "<file>: size N, but the index says M" or "<file>: sha256 <got>,
// but the index says <want>", the size first.
error checkDownload(const std::string& path, const release& latest);

}  // namespace kyp
