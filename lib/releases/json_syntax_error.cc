/*
 * Builds a syntax error's text from the offending byte, quoted and escaped, and the caller's words
 * for the place.
 */
#include "releases/json_syntax_error.h"

#include <string>

#include "base/format.h"

namespace kyp {
namespace {

// The character between single quotes, as the error texts show it.
std::string quoteChar(char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  const unsigned char u = static_cast<unsigned char>(c);
  // A byte from 0x80 up becomes the two UTF-8 bytes of the code point of equal value: 0xE9 gives
  // C3 A9.
  std::string text = u < 0x80 ? std::string(1, c)
                              : std::string{static_cast<char>(0xC0 | (u >> 6)),
                                            static_cast<char>(0x80 | (u & 0x3F))};
  const std::string quoted = quote(text);
  return "'" + quoted.substr(1, quoted.size() - 2) + "'";
}

}  // namespace

error jsonSyntaxError(char c, std::string_view where) {
  return errorf("invalid character %s %s", quoteChar(c), where);
}

}  // namespace kyp
