#include "release_order.h"

#include <cstring>

#include "base/format.h"
#include "index_model.h"
#include "sorted_runs.h"

namespace kyp::index {
namespace {

// A function object, so that the sort inlines it.
struct earlierDate {
  bool operator()(const releaseOrder::entry& a, const releaseOrder::entry& b) const {
    return a.Seconds != b.Seconds ? a.Seconds < b.Seconds : a.Number < b.Number;
  }
};

struct lowerNumber {
  bool operator()(const releaseOrder::entry& a, const releaseOrder::entry& b) const {
    return a.Number != b.Number ? a.Number < b.Number : a.Index < b.Index;
  }
};

// A key that names "release" is 8 bytes at most ("ſ" folds to "s"), and goes
// into an entry's Seconds, which the order of numbers leaves free.
int64_t packedKey(std::string_view key) {
  int64_t packed = 0;
  if (key.size() <= sizeof packed) std::memcpy(&packed, key.data(), key.size());
  return packed;
}

std::string unpackedKey(int64_t packed) {
  char bytes[sizeof packed];
  std::memcpy(bytes, &packed, sizeof packed);
  const std::string_view key(bytes, strnlen(bytes, sizeof bytes));
  return std::string(key.empty() ? "release" : key);
}

// Walks the entries in the order of their numbers and tells of each that
// has the number of one before it in the list.
class numberWalk {
 public:
  numberWalk(const std::string& pointer, findingList& out) : pointer_(pointer), out_(out) {}

  void next(const releaseOrder::entry& e) {
    if (!any_ || e.Number != first_.Number) {
      first_ = e;
      any_ = true;
      return;
    }
    out_.add({ruleId::duplicateRelease,
              pointerTo(format("%s/%d", pointer_, e.Index), unpackedKey(e.Seconds)), e.At,
              format("release %d is also given to %s/%d", e.Number, pointer_, first_.Index)});
  }

 private:
  const std::string& pointer_;
  findingList& out_;
  bool any_ = false;
  releaseOrder::entry first_{};  // the first in the list of this number
};

// Walks the entries in the order of their dates and tells of each whose
// number is not greater than the greatest of an earlier date.
class orderWalk {
 public:
  orderWalk(const std::string& pointer, findingList& out) : pointer_(pointer), out_(out) {}

  void next(const releaseOrder::entry& e) {
    if (!any_ || e.Seconds != here_.Seconds) {
      if (any_ && (!hasGreatest_ || here_.Number > greatest_.Number)) {
        greatest_ = here_;
        hasGreatest_ = true;
      }
      here_ = e;
      any_ = true;
    } else if (e.Number > here_.Number) {
      here_ = e;
    }
    if (!hasGreatest_ || e.Number > greatest_.Number) return;
    out_.add({ruleId::releaseOrder, format("%s/%d", pointer_, e.Index), e.At,
              format("release %d is dated later than release %d (%s/%d) but has no greater "
                     "number",
                     e.Number, greatest_.Number, pointer_, greatest_.Index)});
  }

 private:
  const std::string& pointer_;
  findingList& out_;
  bool any_ = false, hasGreatest_ = false;
  releaseOrder::entry here_{}, greatest_{};  // the greatest number of this date, of earlier ones
};

}  // namespace

struct releaseOrder::runs {
  sortedRuns<entry, earlierDate> ByDate;
  sortedRuns<entry, lowerNumber> ByNumber;
};

releaseOrder::releaseOrder(std::string pointer)
    : pointer_(std::move(pointer)), runs_(std::make_unique<runs>()) {}

releaseOrder::~releaseOrder() = default;

void releaseOrder::add(int64_t seconds, int64_t number, int64_t index, textPosition at) {
  runs_->ByDate.add({seconds, number, index, at});
}

void releaseOrder::addNumber(int64_t number, int64_t index, std::string_view key, textPosition at) {
  runs_->ByNumber.add({packedKey(key), number, index, at});
}

void releaseOrder::finish(findingList& out) {
  orderWalk byDate(pointer_, out);
  runs_->ByDate.finish([&](const entry& e) { byDate.next(e); });
  numberWalk byNumber(pointer_, out);
  runs_->ByNumber.finish([&](const entry& e) { byNumber.next(e); });
}

}  // namespace kyp::index
