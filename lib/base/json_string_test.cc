#include "base/json_string.h"

#include <gtest/gtest.h>

#include <string>

namespace kyp {
namespace {

// Whatever the bytes, the result is one well-formed JSON string whose value is
// the text itself: only what JSON cannot hold raw is escaped, and only bytes
// that are not UTF-8 are lost (each as U+FFFD).
TEST(JsonQuoted, EscapesWhatJsonCannotHoldAndKeepsTheRest) {
  struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"empty", "", R"("")"},
      {"plain", "kyp-fw-1.bin", R"("kyp-fw-1.bin")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"NUL, tab and line feed", std::string("a\0b\tc\n", 6), R"("a\u0000b\u0009c\u000a")"},
      {"escape, lower-case hex", "\x1b[2J\x1f", R"("\u001b[2J\u001f")"},
      {"DEL", "a\x7f", R"("a\u007f")"},
      {"space and tilde stay", " ~", R"(" ~")"},
      {"C1 control as itself", "\xc2\x85", "\"\xc2\x85\""},
      {"line separator as itself",
       "a\xe2\x80\xa8"
       "b",
       "\"a\xe2\x80\xa8"
       "b\""},
      {"bidi override as itself",
       "\xe2\x80\xae"
       "cba",
       "\"\xe2\x80\xae"
       "cba\""},
      {"four-byte character", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"stray byte",
       "a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\""},
      {"sequence cut short, then a quote", "\xe2\x80\"", "\"\xef\xbf\xbd\xef\xbf\xbd\\\"\""},
      {"overlong slash", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"encoded surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jsonQuoted(c.in), c.want);
  }
}

// Every single byte: none reaches the output raw unless JSON allows it there.
TEST(JsonQuoted, NoByteOnItsOwnBreaksTheString) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string out = jsonQuoted(std::string(1, static_cast<char>(b)));
    const std::string inner = out.substr(1, out.size() - 2);
    if (b < 0x20 || b == 0x7f) {
      EXPECT_EQ(inner.substr(0, 4), "\\u00");
    } else if (b == '"' || b == '\\') {
      EXPECT_EQ(inner, std::string("\\") + static_cast<char>(b));
    } else if (b < 0x80) {
      EXPECT_EQ(inner, std::string(1, static_cast<char>(b)));
    } else {
      EXPECT_EQ(inner, "\xef\xbf\xbd");
    }
  }
}

}  // namespace
}  // namespace kyp
