#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kind_patterns.h"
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

// One element of a list: a release object, or null. Its members are the
// first Count of Members: the rest are kept from earlier releases, so that
// their storage is used again.
struct releaseObject {
  const bundleKind* Kind = nullptr;
  const std::string* List = nullptr;  // the list's pointer, "/database" as written
  int64_t Index = 0;
  textPosition At;
  bool Null = false;
  std::vector<member> Members;
  size_t Count = 0;

  // "/database/3"
  std::string pointer() const;
};

// A member's place as a JSON pointer below parent: "~" as "~0", "/" as "~1".
std::string pointerTo(const std::string& parent, std::string_view key);

}  // namespace kyp::index
