#include "releases/utf8_repair.h"

#include <algorithm>
#include <string_view>

#include "base/utf8.h"

namespace kyp {
namespace {

// Where the first byte that doesn't begin a well-formed sequence lies; the
// size of text where there is none.
size_t firstInvalid(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t len = decodeUtf8(text.substr(i)).Length;
    if (len == 0) return i;
    i += len;
  }
  return text.size();
}

}  // namespace

void repairBeyondAscii(std::string& text) {
  size_t bad = firstInvalid(text);
  if (bad == text.size()) return;
  std::string out = text.substr(0, bad);
  const std::string_view rest = std::string_view(text).substr(bad);
  for (size_t i = 0; i < rest.size();) {
    const size_t len = decodeUtf8(rest.substr(i)).Length;
    if (len > 0) {
      out.append(rest.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  text.swap(out);
}

}  // namespace kyp
