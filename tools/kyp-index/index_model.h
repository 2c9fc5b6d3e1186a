#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bundle_kinds.h"
#include "text_position.h"

namespace kyp::index {

// The index as the checks see it, one object at a time: neutral of how it was
// read, keys as written and every part with its place.

enum class valueKind { none, string, number, object, array, boolean, null };

// One member of an object.
struct member {
  std::string Key;  // as written, escapes undone
  textPosition KeyAt;
  valueKind Kind = valueKind::none;
  std::string Text;  // a string's text, or a number as written
  textPosition ValueAt;
};

// One element of a list: a release object, or null.
struct releaseObject {
  const bundleKind* Kind = nullptr;
  std::string Pointer;  // "/database/3", keys as written
  textPosition At;
  bool Null = false;
  std::vector<member> Members;
};

// A member's place as a JSON pointer below parent: "~" as "~0", "/" as "~1".
std::string pointerTo(const std::string& parent, std::string_view key);

}  // namespace kyp::index
