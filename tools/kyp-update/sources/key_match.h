#pragma once

#include <string_view>

namespace kyp {

// Whether an index key names the field called name (lower-case ASCII), exactly
// or when case is ignored as Unicode simple folding has it. For the names of
// our fields that means ASCII letters in either case, and "ſ" (U+017F) for s.
bool foldedKeyIs(std::string_view key, std::string_view name);
inline bool keyIs(std::string_view key, std::string_view name) {
  return key == name || foldedKeyIs(key, name);
}

}  // namespace kyp
