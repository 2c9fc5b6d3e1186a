#pragma once

#include <string_view>

namespace kyp::index {

// The two kinds of bundle, in the order the updater sends them.
struct bundleKind {
  std::string_view List;     // the index's key: "database", "firmware"
  std::string_view Display;  // "hazard database", "firmware"
  std::string_view Pattern;  // the name of a local bundle of this kind
};

inline constexpr bundleKind kBundleKinds[] = {
    {"database", "hazard database", "*kyp-db-*.kydb"},
    {"firmware", "firmware", "*kyp-fw-*.bin"},
};

// The kind whose local-bundle pattern the name (no "/") matches; nullptr for none.
const bundleKind* kindOfName(std::string_view name);

// Whether the name (no "/") matches the kind's local-bundle pattern.
bool matchesPattern(std::string_view name, const bundleKind& kind);

}  // namespace kyp::index
