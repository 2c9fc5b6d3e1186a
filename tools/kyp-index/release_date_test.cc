/*
 * Checks the reading, finding and writing of dates with tables of texts and expected results. The
 * moments are given as offsets from one known day, so that a row shows its own arithmetic.
 */
#include "release_date.h"

#include <gtest/gtest.h>

namespace kyp::index {
namespace {

TEST(ReadDate, TellsFormCalendarAndMoment) {
  constexpr int64_t kDay = 1796083200;  // 2026-12-01T00:00:00Z
  // A date in a fixed form can still be no calendar day, and then has no moment. "2026-9-30" lies
  // 31 + 30 + 1 = 62 days before kDay. The text with "+02:00" holds eight runs of digits, neither
  // 3 nor 6, so it is not read at all.
  struct {
    const char* text;
    bool fixed, calendar;
    std::optional<int64_t> seconds;
  } cases[] = {
      {"2026-12-01", true, true, kDay},
      {"2026-12-01T10:00:00Z", true, true, kDay + 36000},
      {"2026-9-30", false, true, kDay - 62 * 86400},
      {"01.12.2026", false, true, kDay},
      {"2026-12-01T10:00:00+02:00", false, false, std::nullopt},
      {"2026-02-29", true, false, std::nullopt},
      {"2024-02-29", true, true, 1709164800},
      {"2026-13-01", true, false, std::nullopt},
      {"2026-12-01T24:00:00Z", true, false, std::nullopt},
      {"2026-12-01T23:59:60Z", true, false, std::nullopt},
      {"2026-12-01 23:59:60", false, false, std::nullopt},
      {"2026-12-01 23:59:59", false, true, kDay + 86399},
      {"1900-02-29", true, false, std::nullopt},
      {"2100-02-29", true, false, std::nullopt},
      {"29.02.2100", false, false, std::nullopt},
      {"2000-02-29", true, true, 951782400},
      {"", false, false, std::nullopt},
      {"soon", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const dateReading r = readDate(c.text);
    EXPECT_EQ(r.Fixed, c.fixed);
    EXPECT_EQ(r.Calendar, c.calendar);
    EXPECT_EQ(r.Seconds, c.seconds);
  }
}

// An impossible month does not end the search: the second row goes on to the next date. In the
// last two rows a fifth year digit or a third day digit rules the match out.
TEST(DateInName, FindsTheFirstCalendarDate) {
  struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"kyp-db-2026-12-01.kydb", "2026-12-01"},
      {"kyp-db-2026-13-01-2026-11-30.kydb", "2026-11-30"},
      {"kyp-fw-3.2.0.bin", ""},
      {"kyp-db-12026-12-01.kydb", ""},
      {"kyp-db-2026-12-011.kydb", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dateInName(c.name), c.want);
  }
}

TEST(UtcTimestamp, WritesTheFixedForm) {
  EXPECT_EQ(utcTimestamp(1796119200), "2026-12-01T10:00:00Z");
}

}  // namespace
}  // namespace kyp::index
