#pragma once

#include <vector>

#include "sources/releases.h"

namespace kyp {

// The kinds of bundle, in the order they are sent to a device.
struct bundleKind {
  const char* DisplayName;
  const char* Pattern;                   // a local bundle's file name, for newestLocal
  std::vector<release> releases::*List;  // its releases in the index
};

inline constexpr bundleKind kKinds[] = {
    {"hazard database", "*kyp-db-*.kydb", &releases::Database},
    {"firmware", "*kyp-fw-*.bin", &releases::Firmware},
};

}  // namespace kyp
