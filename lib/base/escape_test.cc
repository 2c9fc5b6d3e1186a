#include "base/escape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/utf8.h"

namespace kyp {
namespace {

std::string utf8(char32_t cp) {
  if (cp < 0x800)
    return {static_cast<char>(0xc0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3f))};
  std::string tail = {static_cast<char>(0x80 | ((cp >> 6) & 0x3f)),
                      static_cast<char>(0x80 | (cp & 0x3f))};
  if (cp < 0x10000) return static_cast<char>(0xe0 | (cp >> 12)) + tail;
  return std::string{static_cast<char>(0xf0 | (cp >> 18)),
                     static_cast<char>(0x80 | ((cp >> 12) & 0x3f))} +
         tail;
}

// Every control character is written as %q writes it, minus the quotes; every
// other ASCII character is left alone, " and \ included.
TEST(ControlEscaped, WritesEachControlAsQuoteDoes) {
  for (int c = 0; c < 0x80; ++c) {
    SCOPED_TRACE(c);
    const std::string in(1, static_cast<char>(c));
    const bool control = c < 0x20 || c == 0x7f;
    const std::string quoted = quote(in);
    EXPECT_EQ(controlEscaped(in), control ? quoted.substr(1, quoted.size() - 2) : in);
  }
  // C1 controls, and U+00A0, a space that shows as none.
  for (char32_t cp = 0x80; cp <= 0xa0; ++cp) {
    SCOPED_TRACE(static_cast<int>(cp));
    const std::string in = utf8(cp);
    ASSERT_EQ(decodeUtf8(in).CodePoint, cp);
    const std::string quoted = quote(in);
    EXPECT_EQ(controlEscaped(in), quoted.substr(1, quoted.size() - 2));
  }
}

TEST(ControlEscaped, KeepsTextAndEscapesOnlyWhatATerminalObeys) {
  struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "2026-03-01", "2026-03-01"},
      {"empty", "", ""},
      {"forged line", "x\nall updates applied.", "x\\nall updates applied."},
      {"hidden text", "\x1b[8mgone\x1b[0m", "\\x1b[8mgone\\x1b[0m"},
      {"NUL and DEL inside", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"C1 next line and CSI",
       "a\xc2\x85"
       "b\xc2\x9b"
       "8m",
       "a\\u0085b\\u009b8m"},
      {"text beyond ASCII", "M\xc3\xa4rz \xe2\x80\x94 \xe2\x80\xa6 \xf0\x9f\x98\x80",
       "M\xc3\xa4rz \xe2\x80\x94 \xe2\x80\xa6 \xf0\x9f\x98\x80"},
      {"non-printing but not a control", "\xc2\xa0\xef\xbb\xbf\xe2\x80\xa8",
       "\\u00a0\\ufeff\\u2028"},
      {"lone C1 bytes",
       "a\x9b"
       "8m\x85",
       "a\\x9b8m\\x85"},
      {"Latin-1 letters", "M\xe4rz \xa0\xff", "M\\xe4rz \\xa0\\xff"},
      {"sequence cut short", "\xe2\x80", "\\xe2\\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(controlEscaped(c.in), c.want);
  }
}

// Characters that print as nothing, or that reorder what follows them: a
// right-to-left override in a file name would show the rest of a line
// backwards. Each is escaped; its neighbours that print are not.
TEST(ControlEscaped, EscapesInvisibleAndReorderingCharacters) {
  struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"right-to-left override", "a\u202egpj.exe", "a\\u202egpj.exe"},
      {"embeddings, pop and overrides", "\u202a\u202b\u202c\u202d", "\\u202a\\u202b\\u202c\\u202d"},
      {"isolates", "\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
      {"marks", "\u200e\u200f\u061c", "\\u200e\\u200f\\u061c"},
      {"zero widths and joiners", "\u200b\u200c\u200d\u2060", "\\u200b\\u200c\\u200d\\u2060"},
      {"soft hyphen and byte-order mark", "\u00ad\ufeff", "\\u00ad\\ufeff"},
      {"line and paragraph separators", "\u2028\u2029", "\\u2028\\u2029"},
      {"wide spaces", "\u2000\u200a\u202f\u3000", "\\u2000\\u200a\\u202f\\u3000"},
      {"a tag beyond the first plane", "\U000e0041", "\\U000e0041"},
      {"private use", "\ue000\U000f0000", "\\ue000\\U000f0000"},
      {"punctuation beside them", "\u2010\u2027\u2030\u205e\u2070",
       "\u2010\u2027\u2030\u205e\u2070"},
      {"combining accent, CJK and replacement", "e\u0301\u6587\ufffd", "e\u0301\u6587\ufffd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(controlEscaped(c.in), c.want);
    EXPECT_EQ(quote(c.in), "\"" + c.want + "\"");
  }
}

// Every range of characters that don't print as themselves, each bound of it
// escaped and each neighbour just outside it printed as itself: a bound moved
// by one lets an invisible character through, or hides one that prints.
TEST(ControlEscaped, EscapesEachNonPrintingRangeToItsBounds) {
  struct range {
    char32_t first, last;
  };
  std::vector<range> hidden = {
      {0x80, 0xa0},        {0xad, 0xad},       {0x600, 0x605},     {0x61c, 0x61c},
      {0x6dd, 0x6dd},      {0x70f, 0x70f},     {0x890, 0x891},     {0x8e2, 0x8e2},
      {0x1680, 0x1680},    {0x180e, 0x180e},   {0x2000, 0x200f},   {0x2028, 0x202f},
      {0x205f, 0x206f},    {0x3000, 0x3000},   {0xe000, 0xf8ff},   {0xfdd0, 0xfdef},
      {0xfeff, 0xfeff},    {0xfff9, 0xfffb},   {0x110bd, 0x110bd}, {0x110cd, 0x110cd},
      {0x13430, 0x1343f},  {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0000, 0xe007f},
      {0xf0000, 0x10ffff},
  };
  for (char32_t plane = 0; plane <= 0x10; ++plane)
    hidden.push_back({plane << 16 | 0xfffe, plane << 16 | 0xffff});  // the noncharacters
  const auto isHidden = [&](char32_t cp) {
    for (const range& r : hidden) {
      if (cp >= r.first && cp <= r.last) return true;
    }
    return false;
  };
  for (const range& r : hidden) {
    for (const char32_t cp : {char32_t(r.first - 1), r.first, r.last, char32_t(r.last + 1)}) {
      if (cp < 0x80 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) continue;
      char code[16];
      std::snprintf(code, sizeof code, cp > 0xffff ? "\\U%08x" : "\\u%04x",
                    static_cast<unsigned>(cp));
      SCOPED_TRACE(code);
      EXPECT_EQ(controlEscaped(utf8(cp)), isHidden(cp) ? code : utf8(cp));
    }
  }
}

}  // namespace
}  // namespace kyp
