/*
 * Compares a key as written, then folded; a key over 64 bytes can match only as written.
 */
#include "key_names.h"

#include "releases/key_match.h"

namespace kyp::index {

bool keyNames(std::string_view key, std::string_view name) {
  if (key == name) return true;
  char folded[64];
  if (key.size() > sizeof folded) return false;
  return std::string_view(folded, foldKey(key, folded)) == name;
}

}  // namespace kyp::index
