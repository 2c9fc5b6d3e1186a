#include "sources/json_syntax_error.h"

#include <string_view>

#include "base/format.h"

namespace kyp {
namespace {

// The character as the error texts show it: between single quotes, escaped
// where it would not print, a byte beyond ASCII as the Latin-1 letter it codes.
std::string quoteChar(char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  const unsigned char u = static_cast<unsigned char>(c);
  std::string text = u < 0x80 ? std::string(1, c)
                              : std::string{static_cast<char>(0xC0 | (u >> 6)),
                                            static_cast<char>(0x80 | (u & 0x3F))};
  const std::string quoted = quote(text);
  return "'" + quoted.substr(1, quoted.size() - 2) + "'";
}

// Where in a literal the parse stood when c didn't fit, as "in literal true
// (expecting 'r')"; "" where it was not inside one.
std::string literalContext(const std::string& before) {
  for (const std::string_view lit : {"true", "false", "null"}) {
    for (size_t k = lit.size() - 1; k >= 1; --k) {
      if (std::string_view(before).ends_with(lit.substr(0, k)))
        return format("in literal %s (expecting %s)", lit, quoteChar(lit[k]));
    }
  }
  return "";
}

std::string syntaxContext(rapidjson::ParseErrorCode code, char c, const std::string& before) {
  using namespace rapidjson;
  switch (code) {
    case kParseErrorObjectMissName:
      return "looking for beginning of object key string";
    case kParseErrorObjectMissColon:
      return "after object key";
    case kParseErrorObjectMissCommaOrCurlyBracket:
      return "after object key:value pair";
    case kParseErrorArrayMissCommaOrSquareBracket:
      return "after array element";
    case kParseErrorStringUnicodeEscapeInvalidHex:
      return "in \\u hexadecimal character escape";
    case kParseErrorStringEscapeInvalid:
    case kParseErrorStringUnicodeSurrogateInvalid:
      // A raw control character is refused under the same code as a bad escape.
      return static_cast<unsigned char>(c) < 0x20 ? "in string literal" : "in string escape code";
    case kParseErrorStringMissQuotationMark:
    case kParseErrorStringInvalidEncoding:
      return "in string literal";
    case kParseErrorNumberMissFraction:
      return "after decimal point in numeric literal";
    case kParseErrorNumberMissExponent:
      return "in exponent of numeric literal";
    case kParseErrorNumberTooBig:
      return "in numeric literal";
    default:
      break;
  }
  if (!before.empty() && before.back() == '-') return "in numeric literal";
  const std::string literal = literalContext(before);
  return literal.empty() ? "looking for beginning of value" : literal;
}

}  // namespace

error syntaxError(rapidjson::ParseErrorCode code, char c, const std::string& before) {
  return errorf("invalid character %s %s", quoteChar(c), syntaxContext(code, c, before));
}

}  // namespace kyp
