#include "release_order.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "base/format.h"

namespace kyp::index {
namespace {

struct listed {
  int64_t Seconds, Number;
};

// The pointers of the releases found out of order, sorted; the releases are
// "/database/0" onwards in the order given.
std::vector<std::string> outOfOrder(const std::vector<listed>& releases,
                                    std::vector<finding>* findings = nullptr) {
  releaseOrder order("/database");
  for (size_t i = 0; i < releases.size(); ++i)
    order.add(releases[i].Seconds, releases[i].Number, static_cast<int64_t>(i), {});
  findingList found;
  order.finish(found);
  const std::vector<finding> out = found.takeShown();
  std::vector<std::string> pointers;
  for (const finding& f : out) pointers.push_back(f.Pointer);
  std::sort(pointers.begin(), pointers.end());
  if (findings) *findings = out;
  return pointers;
}

// A release is out of order where its number is not greater than that of a
// release dated before it: an equal number counts, a release of the same date
// does not.
TEST(ReleaseOrder, ANumberMustBeGreaterThanEveryEarlierDatesOne) {
  struct {
    const char* name;
    std::vector<listed> releases;
    std::vector<std::string> want;
  } cases[] = {
      {"greater number later", {{100, 1}, {200, 2}}, {}},
      {"equal number later", {{100, 5}, {200, 5}}, {"/database/1"}},
      {"smaller number later", {{100, 5}, {200, 4}}, {"/database/1"}},
      {"listed newest first", {{200, 2}, {100, 1}}, {}},
      {"equal number on the same date", {{100, 5}, {100, 5}}, {}},
      {"equal to one dated two before", {{100, 5}, {200, 7}, {300, 5}}, {"/database/2"}},
      {"equal to the greatest of an earlier date", {{100, 3}, {100, 7}, {200, 7}}, {"/database/2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outOfOrder(c.releases), c.want);
  }
  std::vector<finding> findings;
  outOfOrder({{100, 5}, {200, 5}}, &findings);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].Message,
            "release 5 is dated later than release 5 (/database/0) but has no greater number");
}

// A list long enough to spill two sorted runs of 32,768 releases and keep the
// rest in memory, listed newest first, so that the releases next to each
// other in time lie on either side of each run's edge. A number repeated at
// the first and last place of each run, and of the rest, is found there.
TEST(ReleaseOrder, HoldsAcrossTheEdgesOfTheSpilledRuns) {
  constexpr int64_t kRun = 32768, kCount = 2 * kRun + 100;
  const std::vector<int64_t> repeated = {0, kRun - 1, kRun, 2 * kRun - 1, 2 * kRun, kCount - 2};
  std::vector<listed> releases(kCount);
  for (int64_t i = kCount - 1; i >= 0; --i) {
    const int64_t rank = kCount - 1 - i;  // in time
    const bool repeats = std::find(repeated.begin(), repeated.end(), i) != repeated.end();
    releases[i] = {1700000000 + rank * 60, repeats ? releases[i + 1].Number : rank + 1};
  }
  std::vector<std::string> want;
  for (const int64_t i : repeated) want.push_back("/database/" + std::to_string(i));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(outOfOrder(releases), want);
}

// A number given again is told of at each later release that has it, naming
// the first and the key as written, across the edges of the spilled runs too
// (the numbers added in no order of their own).
TEST(ReleaseOrder, ANumberGivenAgainNamesTheFirst) {
  constexpr int64_t kCount = 2 * 32768 + 100;
  const auto numberOf = [](int64_t i) { return (i * 7919) % kCount + 100; };  // each once
  releaseOrder order("/database");
  for (int64_t i = 0; i < kCount; ++i) {
    const int64_t number = i == 40000        ? numberOf(3)
                           : i == kCount - 1 ? numberOf(32767)
                                             : numberOf(i);
    order.addNumber(number, i, i == kCount - 1 ? "Relea\u017fe" : "release", {});
  }
  findingList found;
  order.finish(found);
  std::vector<std::string> told;
  for (const finding& f : found.takeShown()) told.push_back(f.Pointer + " " + f.Message);
  std::sort(told.begin(), told.end());
  EXPECT_EQ(
      told,
      (std::vector<std::string>{
          format("/database/40000/release release %d is also given to /database/3", numberOf(3)),
          format("/database/%d/Relea\u017fe release %d is also given to "
                 "/database/32767",
                 kCount - 1, numberOf(32767)),
      }));
}

}  // namespace
}  // namespace kyp::index
