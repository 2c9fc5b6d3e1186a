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

}  // namespace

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
