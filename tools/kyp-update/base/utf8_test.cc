/*
 * Checks decodeUtf8 on well-formed sequences of one to four bytes and on the kinds of malformed
 * input it must refuse.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kyp {
namespace {

TEST(DecodeUtf8, ReadsOneWellFormedCharacterAndRejectsTheRest) {
  // A refusal gives 0 for both fields, so NUL, with code point 0 but length 1, shows that the
  // length alone tells them apart. The bytes f4 90 80 80 work out at 0x110000, one past the
  // highest code point, and ed a0 80 at 0xd800, the first surrogate.
  struct {
    const char* name;
    std::string in;
    char32_t cp;
    size_t len;
  } cases[] = {
      {"ASCII, rest ignored", "ab", U'a', 1},
      {"NUL", std::string(1, '\0'), 0, 1},
      {"two bytes", "\xc3\xb6!", 0xf6, 2},
      {"three bytes", "\xe2\x80\xa6", 0x2026, 3},
      {"four bytes", "\xf0\x9f\x98\x80", 0x1f600, 4},
      {"highest code point", "\xf4\x8f\xbf\xbf", 0x10ffff, 4},
      {"empty", "", 0, 0},
      {"stray continuation", "\x80", 0, 0},
      {"overlong two bytes", "\xc0\xaf", 0, 0},
      {"overlong three bytes", "\xe0\x80\xaf", 0, 0},
      {"overlong four bytes", "\xf0\x80\x80\xaf", 0, 0},
      {"encoded surrogate", "\xed\xa0\x80", 0, 0},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", 0, 0},
      {"cut short", "\xe2\x80", 0, 0},
      {"ASCII where a continuation belongs",
       "\xe2\x80"
       "a",
       0, 0},
      {"lone C1 byte", "\x9b", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const utf8Char got = decodeUtf8(c.in);
    EXPECT_EQ(got.CodePoint, c.cp);
    EXPECT_EQ(got.Length, c.len);
  }
}

}  // namespace
}  // namespace kyp
