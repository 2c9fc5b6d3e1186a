#include "sources/key_match.h"

namespace kyp {

bool foldedKeyIs(std::string_view key, std::string_view name) {
  // Each character of name is one byte of key, or two for "ſ".
  if (key.size() < name.size() || key.size() > 2 * name.size()) return false;
  size_t i = 0, j = 0;
  while (i < key.size() && j < name.size()) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (c == 0xC5 && i + 1 < key.size() && static_cast<unsigned char>(key[i + 1]) == 0xBF) {
      if (name[j] != 's') return false;
      i += 2;
    } else {
      if (static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) != name[j]) return false;
      ++i;
    }
    ++j;
  }
  return i == key.size() && j == name.size();
}

}  // namespace kyp
