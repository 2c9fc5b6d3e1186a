#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"
#include "check_report.h"
#include "http/byte_source.h"
#include "index_rules.h"

namespace kyp::index {

// Reads an index from source, piece by piece, with the updater's own reader
// and the checks side by side, and gives what an updater picks and what the
// checks found. name is what the findings are shown with; now (seconds since
// 1970) decides what lies in the future; each listed file goes to onFile.
// Fails only with source's read error: an index that the updater can't read
// is a finding. Where lazyPlaces is set, the findings carry their offsets
// alone, for fillPlaces to complete from a second reading: the text is then
// read at the speed of the scan.
result<checkReport> checkIndex(byteSource& source, const std::string& name, int64_t now,
                               const std::function<void(const listedFile&)>& onFile = nullptr,
                               bool lazyPlaces = false);

}  // namespace kyp::index
