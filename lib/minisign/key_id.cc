/*
 * Prints the id from its last byte to its first, high digit before low.
 */
#include "minisign/key_id.h"

namespace kyp {

std::string keyIdText(const keyId& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // The test comes before the decrement, so the unsigned index ends cleanly at 0.
  for (size_t i = id.size(); i-- > 0;) {
    text += kHex[id[i] >> 4];
    text += kHex[id[i] & 15];
  }
  return text;
}

}  // namespace kyp
