#pragma once

#include <string_view>

namespace kyp::index {

// Whether an index key names name (lower case) as the updater matches keys:
// exactly, or once its case is folded.
bool keyNames(std::string_view key, std::string_view name);

// Whether it does so only because case is ignored.
inline bool keyNamesFolded(std::string_view key, std::string_view name) {
  return key != name && keyNames(key, name);
}

}  // namespace kyp::index
