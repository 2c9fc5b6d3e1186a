#include "release_order.h"

#include <algorithm>

#include "base/format.h"

namespace kyp::index {

void releaseOrder::add(int64_t seconds, int64_t number, int64_t index, textPosition at) {
  entries_.push_back({seconds, number, index, at});
}

void releaseOrder::finish(std::vector<finding>& out) {
  std::sort(entries_.begin(), entries_.end(), [](const entry& a, const entry& b) {
    return a.Seconds != b.Seconds ? a.Seconds < b.Seconds : a.Number < b.Number;
  });
  // The release with the greatest number among those of earlier dates than
  // the group of equal dates being looked at.
  const entry* greatest = nullptr;
  for (size_t i = 0; i < entries_.size();) {
    size_t end = i;
    const entry* greatestHere = &entries_[i];
    for (; end < entries_.size() && entries_[end].Seconds == entries_[i].Seconds; ++end) {
      const entry& e = entries_[end];
      if (e.Number > greatestHere->Number) greatestHere = &e;
      if (!greatest || e.Number > greatest->Number) continue;
      out.push_back({ruleId::releaseOrder, format("%s/%d", pointer_, e.Index), e.At,
                     format("release %d is dated later than release %d (%s/%d) but has no greater "
                            "number",
                            e.Number, greatest->Number, pointer_, greatest->Index)});
    }
    if (!greatest || greatestHere->Number > greatest->Number) greatest = greatestHere;
    i = end;
  }
  entries_.clear();
  entries_.shrink_to_fit();
}

}  // namespace kyp::index
