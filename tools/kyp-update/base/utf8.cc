/*
 * Decodes one UTF-8 character by its lead byte, which sets the length and the smallest code point
 * allowed.
 */
#include "base/utf8.h"

namespace kyp {

utf8Char decodeUtf8(std::string_view s) {
  constexpr utf8Char kInvalid = {0, 0};
  if (s.empty()) return kInvalid;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return {c, 1};
  size_t len;
  char32_t min;
  char32_t cp;
  // c0 and c1 are left out, as they could only begin overlong forms.
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2, min = 0x80, cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3, min = 0x800, cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return kInvalid;
  }
  if (s.size() < len) return kInvalid;
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xc0) != 0x80) return kInvalid;
    cp = (cp << 6) | (b(i) & 0x3f);
  }
  // The overlong e0 80 af works out at 0x2f, below its min of 0x800.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return kInvalid;
  return {cp, len};
}

}  // namespace kyp
