#include "base/text.h"

namespace kyp {
namespace {

bool isUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool isLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool isWordChar(char c) {
  return isUpper(c) || isLower(c) || (c >= '0' && c <= '9') || c == '_';
}

// The UTF-8 forms of Unicode's white space. A valid encoding can only be read
// one way, so matching these at either end trims exactly what decoding would.
constexpr std::string_view kUnicodeSpaces[] = {
    " ",      "\t",     "\n",     "\v",     "\f",     "\r",     "\u0085", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000",
};

size_t leadingUnicodeSpace(std::string_view text) {
  for (std::string_view space : kUnicodeSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

size_t trailingUnicodeSpace(std::string_view text) {
  for (std::string_view space : kUnicodeSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string_view trimAsciiSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string_view trimBlanksAndLineEnds(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view trimUnicodeSpace(std::string_view text) {
  while (size_t n = leadingUnicodeSpace(text)) text.remove_prefix(n);
  while (size_t n = trailingUnicodeSpace(text)) text.remove_suffix(n);
  return text;
}

std::string lowerOrdinaryFirstWord(std::string text) {
  if (text.empty() || !isUpper(text[0])) return text;
  size_t end = 1;
  while (end < text.size() && isWordChar(text[end])) {
    if (!isLower(text[end])) return text;
    ++end;
  }
  // A lone capital is a word only where a blank or the end follows it.
  if (end == 1 && end < text.size() && text[end] != ' ') return text;
  text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace kyp
