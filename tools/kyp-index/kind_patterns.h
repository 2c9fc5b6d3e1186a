#pragma once

#include <string_view>

#include "releases/bundle_kinds.h"

namespace kyp::index {

// The kind whose local-bundle pattern the name (no "/") matches; nullptr for none.
const bundleKind* kindOfName(std::string_view name);

// Whether the name (no "/") matches the kind's local-bundle pattern.
bool matchesPattern(std::string_view name, const bundleKind& kind);

}  // namespace kyp::index
