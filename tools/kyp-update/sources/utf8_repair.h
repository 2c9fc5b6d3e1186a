#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kyp {

// Whether text is all ASCII, and so valid UTF-8; eight bytes at a time.
inline bool isAscii(std::string_view text) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, text.data() + i, 8);
    high |= v;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080) == 0;
}

// Makes text valid UTF-8 in place: each byte that doesn't begin a
// well-formed sequence becomes U+FFFD.
void repairUtf8(std::string& text);

}  // namespace kyp
