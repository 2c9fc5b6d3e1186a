#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kyp {

// Whether text is all ASCII, and so valid UTF-8: eight bytes at a time, the
// last eight (or four) overlapping the ones before.
inline bool isAscii(std::string_view text) {
  const auto load = [&](size_t at, size_t n) {
    uint64_t v = 0;
    std::memcpy(&v, text.data() + at, n);
    return v;
  };
  const size_t n = text.size();
  uint64_t high = 0;
  if (n >= 8) {
    for (size_t i = 0; i + 8 <= n; i += 8) high |= load(i, 8);
    high |= load(n - 8, 8);
  } else if (n >= 4) {
    high = load(0, 4) | load(n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(text[i]);
  }
  return (high & 0x8080808080808080) == 0;
}

// The slow part of repairUtf8, for a text with bytes beyond ASCII.
void repairBeyondAscii(std::string& text);

// Makes text valid UTF-8 in place: each byte that doesn't begin a
// well-formed sequence becomes U+FFFD.
inline void repairUtf8(std::string& text) {
  if (!isAscii(text)) repairBeyondAscii(text);
}

}  // namespace kyp
