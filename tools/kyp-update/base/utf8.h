#pragma once

#include <cstddef>
#include <string_view>

namespace kyp {

// One character read from the start of a text.
struct utf8Char {
  char32_t CodePoint;
  size_t Length;  // bytes taken; 0 where they are not well-formed UTF-8
};

// Reads the UTF-8 sequence at the start of s. Length is 0 (and CodePoint 0) for
// an empty s, a stray continuation byte, an overlong form, an encoded surrogate,
// a code point beyond U+10FFFF, or a sequence cut short.
utf8Char decodeUtf8(std::string_view s);

}  // namespace kyp
