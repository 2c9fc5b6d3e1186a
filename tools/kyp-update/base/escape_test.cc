/*
 * Checks controlEscaped, first against quote for all of ASCII and the code points 0x80 to 0xa0,
 * then against a table of whole texts with their literal results.
 */
#include "base/escape.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace kyp {
namespace {

// Holds for 0x80 to 0x7ff: 0x9b gives the bytes c2 9b.
std::string utf8(char32_t cp) {
  // Only the two-byte forms are needed here.
  return {static_cast<char>(0xc0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3f))};
}

// Every control character is written as %q writes it, minus the quotes; every
// other ASCII character is left alone, " and \ included.
TEST(ControlEscaped, WritesEachControlAsQuoteDoes) {
  for (int c = 0; c < 0x80; ++c) {
    SCOPED_TRACE(c);
    const std::string in(1, static_cast<char>(c));
    const bool control = c < 0x20 || c == 0x7f;
    const std::string quoted = quote(in);
    // substr drops the quotation marks: a line feed is quoted in four characters, and the middle
    // two, \n, are compared.
    EXPECT_EQ(controlEscaped(in), control ? quoted.substr(1, quoted.size() - 2) : in);
  }
  // 0xa0 is the first code point past the C1 controls: quote escapes it, controlEscaped must not.
  for (char32_t cp = 0x80; cp <= 0xa0; ++cp) {
    SCOPED_TRACE(static_cast<int>(cp));
    const std::string in = utf8(cp);
    ASSERT_EQ(decodeUtf8(in).CodePoint, cp);
    const std::string quoted = quote(in);
    EXPECT_EQ(controlEscaped(in), cp <= 0x9f ? quoted.substr(1, quoted.size() - 2) : in);
  }
}

TEST(ControlEscaped, KeepsTextAndEscapesOnlyWhatATerminalObeys) {
  // Literals are split where a hex digit follows a \x escape, which would swallow it. The NUL case
  // gives its length, as the string would otherwise end at the NUL. In the sequence cut short, e2
  // lies above 0x9f and stays, while 80 is escaped.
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
       "\xc2\xa0\xef\xbb\xbf\xe2\x80\xa8"},
      {"lone C1 bytes",
       "a\x9b"
       "8m\x85",
       "a\\x9b8m\\x85"},
      {"Latin-1 letters", "M\xe4rz \xff", "M\xe4rz \xff"},
      {"sequence cut short", "\xe2\x80", "\xe2\\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(controlEscaped(c.in), c.want);
  }
}

}  // namespace
}  // namespace kyp
