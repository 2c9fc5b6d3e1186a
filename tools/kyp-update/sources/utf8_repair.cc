#include "sources/utf8_repair.h"

#include <algorithm>

#include "base/utf8.h"

namespace kyp {

void assignValidUtf8(std::string& out, std::string_view text) {
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // A fresh string, not assign: that would round the capacity up to twice
    // the small-string size, and an index holds a million of these.
    out = std::string(text);
    return;
  }
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const size_t len = decodeUtf8(text.substr(i)).Length;
    if (len > 0) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
}

}  // namespace kyp
