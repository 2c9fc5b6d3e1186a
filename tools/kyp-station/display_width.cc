#include "display_width.h"

#include <algorithm>
#include <iterator>

#include "base/utf8.h"

namespace kyp {
namespace {

struct span {
  char32_t First, Last;
};

// The combining marks of the common scripts: drawn over the character before them.
constexpr span kCombining[] = {
    {0x0300, 0x036f}, {0x0483, 0x0489}, {0x0591, 0x05bd}, {0x0610, 0x061a}, {0x064b, 0x065f},
    {0x0e31, 0x0e31}, {0x0e34, 0x0e3a}, {0x0e47, 0x0e4e}, {0x1ab0, 0x1aff}, {0x1dc0, 0x1dff},
    {0x200b, 0x200f}, {0x20d0, 0x20ff}, {0xfe00, 0xfe0f}, {0xfe20, 0xfe2f},
};

// Two columns each: Hangul jamo, the CJK blocks, full-width forms and the pictographs.
constexpr span kWide[] = {
    {0x1100, 0x115f},   {0x2e80, 0x303e},   {0x3041, 0x33ff},   {0x3400, 0x4dbf},
    {0x4e00, 0x9fff},   {0xa000, 0xa4cf},   {0xac00, 0xd7a3},   {0xf900, 0xfaff},
    {0xfe30, 0xfe4f},   {0xff00, 0xff60},   {0xffe0, 0xffe6},   {0x1f300, 0x1f64f},
    {0x1f900, 0x1f9ff}, {0x20000, 0x2fffd}, {0x30000, 0x3fffd},
};

template <size_t n>
bool inSpans(const span (&spans)[n], char32_t c) {
  return std::any_of(std::begin(spans), std::end(spans),
                     [c](const span& s) { return c >= s.First && c <= s.Last; });
}

size_t columnsOf(char32_t c) {
  if (inSpans(kCombining, c)) return 0;
  return inSpans(kWide, c) ? 2 : 1;
}

// The next character of text: its bytes and its columns.
struct piece {
  size_t Bytes;
  size_t Columns;
};

piece nextPiece(std::string_view text) {
  const utf8Char c = decodeUtf8(text);
  if (c.Length == 0) return {1, 1};
  return {c.Length, columnsOf(c.CodePoint)};
}

constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

size_t displayWidth(std::string_view text) {
  size_t width = 0;
  while (!text.empty()) {
    const piece p = nextPiece(text);
    width += p.Columns;
    text.remove_prefix(p.Bytes);
  }
  return width;
}

std::string cutToWidth(std::string_view text, size_t width) {
  if (displayWidth(text) <= width) return std::string(text);
  if (width == 0) return "";
  // Room for the ellipsis; a wide character that would straddle the cut goes whole.
  std::string cut;
  size_t used = 0;
  while (!text.empty()) {
    const piece p = nextPiece(text);
    if (used + p.Columns > width - 1) break;
    cut.append(text.substr(0, p.Bytes));
    used += p.Columns;
    text.remove_prefix(p.Bytes);
  }
  return cut + std::string(kEllipsis);
}

std::string fitToWidth(std::string_view text, size_t width) {
  std::string fitted = cutToWidth(text, width);
  const size_t shown = displayWidth(fitted);
  if (shown < width) fitted.append(width - shown, ' ');
  return fitted;
}

}  // namespace kyp
