/*
 * Checks the formatter's output through its public calls, and quote both directly and by way of
 * %q. The formats are literals checked while this compiles, so only the resulting text is left to
 * compare at run time.
 */
#include "base/format.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

TEST(Format, VerbsPutTheirValuesInPlace) {
  EXPECT_EQ(format("%s has %d KB (%d%%)", std::string("a.bin"), 12, int64_t{-3}),
            "a.bin has 12 KB (-3%)");
  EXPECT_EQ(format("open %s: %w (hint)", "/dev/x", error("busy")), "open /dev/x: busy (hint)");
  EXPECT_EQ(format("%v", "plain text"), "plain text");
  // The two ends of the 64-bit range: both values travel as int64_t, and only the isUnsigned flag
  // keeps the first from printing as -1.
  EXPECT_EQ(format("%d above %d", UINT64_MAX, INT64_MIN),
            "18446744073709551615 above -9223372036854775808");
}

TEST(Format, AnArgumentIsNeverReadAsAFormat) {
  // The error's text is appended whole and not scanned again, so its verbs need no arguments.
  EXPECT_EQ(format("%v", error("100%s done %d")), "100%s done %d");
  EXPECT_EQ(format("[%s]", "%q%%"), "[%q%%]");
}

// A value that prints itself shows only what formatted() gives, with its
// control characters escaped for %s and %v and quoted for %q.
struct selfPrinted {
  std::string Shown = "pass\x1b[2J\xc2\x9b";
  std::string_view formatted() const { return Shown; }
};

TEST(Format, AValueThatPrintsItselfShowsItsFormattedText) {
  const selfPrinted value;
  EXPECT_EQ(format("[%s] [%v]", value, value), "[pass\\x1b[2J\\u009b] [pass\\x1b[2J\\u009b]");
  EXPECT_EQ(format("%q", value), "\"pass\\x1b[2J\\u009b\"");
  // Only the self-printing value is escaped here; %w appends an error's text as it stands.
  EXPECT_EQ(errorf("get %s: %w", value, error("refused")).text(),
            "get pass\\x1b[2J\\u009b: refused");
}

TEST(Quote, EscapesWhatDoesNotPrint) {
  struct {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "https://updates.quorvel.example", "\"https://updates.quorvel.example\""},
      {"empty", "", "\"\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"C escapes", "\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {"other controls", std::string("\x01\x1b\x7f\0", 4), "\"\\x01\\x1b\\x7f\\x00\""},
      {"printable UTF-8", "sch\xc3\xb6n \xe2\x80\x94 \xe2\x80\xa6 \xf0\x9f\x98\x80",
       "\"sch\xc3\xb6n \xe2\x80\x94 \xe2\x80\xa6 \xf0\x9f\x98\x80\""},
      {"invalid bytes", "a\xff\xc3", "\"a\\xff\\xc3\""},
      {"overlong form", "\xc0\xaf", "\"\\xc0\\xaf\""},
      {"encoded surrogate", "\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
      {"no-break space and C1", "\xc2\xa0\xc2\x85", "\"\\u00a0\\u0085\""},
      {"byte-order mark", "\xef\xbb\xbf", "\"\\ufeff\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote(c.in), c.want);
    // The %q verb must give the same literal as a direct call.
    EXPECT_EQ(format("%q", c.in), c.want);
  }
}

}  // namespace
}  // namespace kyp
