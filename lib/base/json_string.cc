/*
 * Builds the literal one decoded character at a time, and steps over a single byte where decoding
 * fails, so the bytes after it are tried afresh.
 */
#include "base/json_string.h"

#include "base/utf8.h"

namespace kyp {

std::string jsonQuoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  while (!text.empty()) {
    const utf8Char c = decodeUtf8(text);
    if (c.Length == 0) {
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    if (c.CodePoint == '"' || c.CodePoint == '\\') {
      out += '\\';
      out += static_cast<char>(c.CodePoint);
    } else if (c.CodePoint < 0x20 || c.CodePoint == 0x7F) {
      out += "\\u00";
      // The code is at most 0x7F, so two digits are enough: 0x1B gives 1 and b.
      out += kHex[c.CodePoint >> 4];
      out += kHex[c.CodePoint & 15];
    } else {
      out.append(text.substr(0, c.Length));
    }
    text.remove_prefix(c.Length);
  }
  return out + "\"";
}

}  // namespace kyp
