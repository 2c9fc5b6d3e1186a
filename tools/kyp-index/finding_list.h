#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "finding.h"
#include "rules.h"

namespace kyp::index {

// The findings of a check as it keeps them: the first kShown of each rule,
// first by their places, and of the rest only how many, so that memory stays
// flat however many an index holds. Rules may tell of their findings in any
// order.
class findingList {
 public:
  static constexpr size_t kShown = 100;

  void add(finding f);
  // Every finding of other, kept or counted as if added here.
  void add(findingList other);
  // Counts n findings of a rule that come after kShown others of it.
  void countMore(ruleId id, int64_t n) { counts_[static_cast<size_t>(id)] += n; }

  // Every finding of a rule, shown or not.
  int64_t count(ruleId id) const { return counts_[static_cast<size_t>(id)]; }
  // Those of a rule that are counted only.
  int64_t hidden(ruleId id) const;
  // Those kept, in the order of their places, those of one place in the
  // order they came in; the list is left empty, its counts too.
  std::vector<finding> takeShown();

 private:
  struct kept {
    finding Found;
    uint64_t Arrival = 0;
  };
  static bool before(const kept& a, const kept& b);

  std::array<std::vector<kept>, kRuleCount> kept_;  // each a heap, its last place on top
  std::array<int64_t, kRuleCount> counts_{};
  uint64_t arrivals_ = 0;
};

}  // namespace kyp::index
