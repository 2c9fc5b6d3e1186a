#include "release_order.h"

#include <algorithm>
#include <queue>

#include "base/format.h"

namespace kyp::index {
namespace {

constexpr size_t kRun = 32768;        // entries sorted in memory at a time: 1.5 MiB
constexpr size_t kMergeBuffer = 512;  // entries read from each run at a time

// A function object, so that the sort inlines it.
struct earlierDate {
  bool operator()(const releaseOrder::entry& a, const releaseOrder::entry& b) const {
    return a.Seconds != b.Seconds ? a.Seconds < b.Seconds : a.Number < b.Number;
  }
};
constexpr earlierDate earlier;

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

// One sorted run, from the spill file a buffer at a time, or in memory whole.
struct runReader {
  std::FILE* file = nullptr;
  long start = 0;   // byte offset of the next entry to read
  size_t left = 0;  // entries of the run not yet read
  std::vector<releaseOrder::entry> buffer;
  size_t at = 0;

  bool fill() {
    buffer.resize(std::min(left, kMergeBuffer));
    at = 0;
    if (buffer.empty() || std::fseek(file, start, SEEK_SET) != 0) return false;
    const size_t n = std::fread(buffer.data(), sizeof(releaseOrder::entry), buffer.size(), file);
    buffer.resize(n);
    left -= n;
    start += static_cast<long>(n * sizeof(releaseOrder::entry));
    return n > 0;
  }
  bool more() { return at < buffer.size() || fill(); }
  const releaseOrder::entry& front() const { return buffer[at]; }
};

}  // namespace

releaseOrder::releaseOrder(std::string pointer) : pointer_(std::move(pointer)) {
  entries_.reserve(kRun);
}

releaseOrder::~releaseOrder() {
  if (sorter_.joinable()) sorter_.join();
  if (spill_) std::fclose(spill_);
}

void releaseOrder::add(int64_t seconds, int64_t number, int64_t index, textPosition at) {
  entries_.push_back({seconds, number, index, at});
  if (entries_.size() == kRun) spillRun();
}

void releaseOrder::joinSorter() {
  if (!sorter_.joinable()) return;
  sorter_.join();
  if (written_) {
    ++runs_;
  } else {
    failed_ = true;
    entries_.insert(entries_.end(), sorting_.begin(), sorting_.end());
  }
  sorting_.clear();
}

void releaseOrder::spillRun() {
  if (!failed_ && !spill_) spill_ = std::tmpfile();
  if (!spill_) failed_ = true;
  joinSorter();
  if (failed_) return;
  sorting_.swap(entries_);
  sorter_ = std::thread([this] {
    std::sort(sorting_.begin(), sorting_.end(), earlier);
    written_ =
        std::fwrite(sorting_.data(), sizeof(entry), sorting_.size(), spill_) == sorting_.size();
  });
}

void releaseOrder::finish(findingList& out) {
  joinSorter();
  orderWalk walk(pointer_, out);
  std::sort(entries_.begin(), entries_.end(), earlier);
  if (runs_ == 0) {
    for (const entry& e : entries_) walk.next(e);
    entries_.clear();
    return;
  }
  std::fflush(spill_);
  std::vector<runReader> runs(runs_ + 1);
  for (size_t i = 0; i < runs_; ++i) {
    runs[i].file = spill_;
    runs[i].start = static_cast<long>(i * kRun * sizeof(entry));
    runs[i].left = kRun;
  }
  runs[runs_].buffer.swap(entries_);  // the rest, in memory
  auto later = [&](size_t a, size_t b) { return earlier(runs[b].front(), runs[a].front()); };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].more()) heads.push(i);
  }
  while (!heads.empty()) {
    const size_t i = heads.top();
    heads.pop();
    walk.next(runs[i].front());
    ++runs[i].at;
    if (runs[i].more()) heads.push(i);
  }
}

}  // namespace kyp::index
