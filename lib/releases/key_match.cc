/*
 * Folds a key in one pass, writing at most one byte per byte read.
 */
#include "releases/key_match.h"

namespace kyp {

size_t foldKey(std::string_view key, char* out) {
  size_t n = 0;
  for (size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    // The bound check keeps a final 0xC5 from reading past the key.
    if (c == 0xC5 && i + 1 < key.size() && static_cast<unsigned char>(key[i + 1]) == 0xBF) {
      out[n++] = 's';
      ++i;
    } else {
      out[n++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
  }
  return n;
}

}  // namespace kyp
