/*
 * Keeps the earliest findings of each rule in a bounded heap and counts the rest, then hands the
 * kept ones out in one sorted list.
 */
#include "finding_list.h"

#include <algorithm>

namespace kyp::index {

bool findingList::before(const kept& a, const kept& b) {
  if (a.Found.Where.Offset != b.Found.Where.Offset)
    return a.Found.Where.Offset < b.Found.Where.Offset;
  // Arrival breaks ties, so the order is total and the result repeatable.
  return a.Arrival < b.Arrival;
}

void findingList::add(finding f) {
  const size_t rule = static_cast<size_t>(f.Rule);
  ++counts_[rule];
  std::vector<kept>& heap = kept_[rule];
  kept k{std::move(f), arrivals_++};
  // The heap's front is the latest place kept. With 100 kept and the front at offset 900, a
  // finding at 950 is only counted, while one at 40 replaces the front.
  if (heap.size() == kShown) {
    // Full: the new one takes the place of the last kept, where it comes before it.
    if (!before(k, heap.front())) return;
    std::pop_heap(heap.begin(), heap.end(), before);
    heap.back() = std::move(k);
  } else {
    heap.push_back(std::move(k));
  }
  std::push_heap(heap.begin(), heap.end(), before);
}

void findingList::add(findingList other) {
  std::array<int64_t, kRuleCount> more{};
  // Taken first, since takeShown resets other's counts. Adding 100 kept and 7 hidden to a list of
  // 60 gives 167 counted, 100 kept and 67 hidden.
  for (size_t rule = 0; rule < kRuleCount; ++rule) more[rule] = other.hidden(ruleId(rule));
  for (finding& f : other.takeShown()) add(std::move(f));
  for (size_t rule = 0; rule < kRuleCount; ++rule) counts_[rule] += more[rule];
}

int64_t findingList::hidden(ruleId id) const {
  return count(id) - static_cast<int64_t>(kept_[static_cast<size_t>(id)].size());
}

std::vector<finding> findingList::takeShown() {
  std::vector<kept> all;
  for (size_t rule = 0; rule < kRuleCount; ++rule) {
    for (kept& k : kept_[rule]) all.push_back(std::move(k));
    kept_[rule].clear();
    counts_[rule] = 0;
  }
  std::sort(all.begin(), all.end(), before);
  std::vector<finding> out;
  out.reserve(all.size());
  for (kept& k : all) out.push_back(std::move(k.Found));
  return out;
}

}  // namespace kyp::index
