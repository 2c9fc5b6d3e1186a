/*
 * Runs newest over a table of date lists and compares the position of the release it returns with
 * the expected one.
 */
#include "releases/releases.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

// The index in the list of the release newest picks; -1 for none.
int pick(const std::vector<std::string>& dates) {
  std::vector<release> list;
  for (const auto& d : dates) {
    release r;
    r.Date = d;
    list.push_back(r);
  }
  const release* r = newest(list);
  // The pointer points into list, so its distance from the first element is the index.
  return r ? static_cast<int>(r - list.data()) : -1;
}

// Dates compare byte by byte: "2025-9-30" beats "2025-10-01" because '9' is above '1' at the
// month. Bytes count as unsigned, so 0xC3 is above 0x7F, where a signed char would put it below.
TEST(Newest, PicksTheGreatestDateByBytesAndTheFirstOfEquals) {
  struct {
    const char* name;
    std::vector<std::string> dates;
    int want;
  } cases[] = {
      {"empty list", {}, -1},
      {"one element with an empty date", {""}, 0},
      {"bytes, not calendar order", {"2025-10-01", "2025-9-30"}, 1},
      {"a prefix is smaller", {"2025-10-01T00", "2025-10-01"}, 0},
      {"a same-day hotfix by its time",
       {"2025-10-01T09:00:00Z", "2025-10-01T17:30:00Z", "2025-09-30T23:59:59Z"},
       1},
      {"a full date beats its own day", {"2025-10-01", "2025-10-01T00:00:00Z"}, 1},
      {"unsigned bytes", {"2025-\x7f", "2025-\xc3\xa9"}, 1},
      {"ties give the first", {"2024", "2025-01-01", "2023", "2025-01-01"}, 1},
      {"empty dates lose", {"", "0", ""}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pick(c.dates), c.want);
  }
}

}  // namespace
}  // namespace kyp
