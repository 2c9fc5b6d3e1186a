#pragma once

#include <string_view>
#include <vector>

#include "releases/releases.h"

namespace kyp {

// The kinds of bundle, in the order they are sent to a device: what the
// updater, the station and the index tool all go by.
struct bundleKind {
  std::string_view List;                     // the index's key: "database", "firmware"
  std::string_view Display;                  // "hazard database", "firmware"
  std::string_view Pattern;                  // the name of a local bundle of this kind
  std::vector<release> releases::*Releases;  // its list as the release reader keeps it
};

inline constexpr bundleKind kBundleKinds[] = {
    {"database", "hazard database", "*kyp-db-*.kydb", &releases::Database},
    {"firmware", "firmware", "*kyp-fw-*.bin", &releases::Firmware},
};

}  // namespace kyp
