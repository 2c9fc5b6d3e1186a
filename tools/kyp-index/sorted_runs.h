#pragma once

#include <algorithm>
#include <cstdio>
#include <queue>
#include <thread>
#include <vector>

namespace kyp::index {

// Entries of a fixed layout put in the order of Less, however many: they are
// kept in runs of a bounded size, each sorted on a thread of its own while
// more come and written to a temporary file, and the runs are merged at the
// end, so that memory stays flat. Where the file can't be had or written, the
// runs stay in memory.
template <class Entry, class Less>
class sortedRuns {
 public:
  static constexpr size_t kRun = 32768;        // entries sorted in memory at a time
  static constexpr size_t kMergeBuffer = 512;  // entries read from each run at a time

  sortedRuns() { entries_.reserve(kRun); }
  ~sortedRuns() {
    if (sorter_.joinable()) sorter_.join();
    if (spill_) std::fclose(spill_);
  }
  sortedRuns(const sortedRuns&) = delete;
  sortedRuns& operator=(const sortedRuns&) = delete;

  void add(const Entry& e) {
    entries_.push_back(e);
    if (entries_.size() == kRun) spillRun();
  }

  // Hands each entry to visit in order; the entries are gone after.
  template <class Visit>
  void finish(Visit&& visit);

 private:
  // One sorted run, from the spill file a buffer at a time, or in memory whole.
  struct runReader {
    std::FILE* file = nullptr;
    long start = 0;   // byte offset of the next entry to read
    size_t left = 0;  // entries of the run not yet read
    std::vector<Entry> buffer;
    size_t at = 0;

    bool fill() {
      buffer.resize(std::min(left, kMergeBuffer));
      at = 0;
      if (buffer.empty() || std::fseek(file, start, SEEK_SET) != 0) return false;
      const size_t n = std::fread(buffer.data(), sizeof(Entry), buffer.size(), file);
      buffer.resize(n);
      left -= n;
      start += static_cast<long>(n * sizeof(Entry));
      return n > 0;
    }
    bool more() { return at < buffer.size() || fill(); }
    const Entry& front() const { return buffer[at]; }
  };

  void joinSorter() {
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

  void spillRun() {
    if (!failed_ && !spill_) spill_ = std::tmpfile();
    if (!spill_) failed_ = true;
    joinSorter();
    if (failed_) return;
    sorting_.swap(entries_);
    sorter_ = std::thread([this] {
      std::sort(sorting_.begin(), sorting_.end(), Less());
      written_ =
          std::fwrite(sorting_.data(), sizeof(Entry), sorting_.size(), spill_) == sorting_.size();
    });
  }

  std::vector<Entry> entries_;  // not yet in a run
  std::FILE* spill_ = nullptr;  // the sorted runs, each of kRun entries
  size_t runs_ = 0;             // runs written whole
  bool failed_ = false;         // the file failed: what is left stays in entries_
  std::thread sorter_;          // sorts and writes sorting_
  std::vector<Entry> sorting_;
  bool written_ = false;
};

template <class Entry, class Less>
template <class Visit>
void sortedRuns<Entry, Less>::finish(Visit&& visit) {
  joinSorter();
  const Less less;
  std::sort(entries_.begin(), entries_.end(), less);
  if (runs_ == 0) {
    for (const Entry& e : entries_) visit(e);
    entries_.clear();
    return;
  }
  std::fflush(spill_);
  std::vector<runReader> runs(runs_ + 1);
  for (size_t i = 0; i < runs_; ++i) {
    runs[i].file = spill_;
    runs[i].start = static_cast<long>(i * kRun * sizeof(Entry));
    runs[i].left = kRun;
  }
  runs[runs_].buffer.swap(entries_);  // the rest, in memory
  auto later = [&](size_t a, size_t b) { return less(runs[b].front(), runs[a].front()); };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].more()) heads.push(i);
  }
  while (!heads.empty()) {
    const size_t i = heads.top();
    heads.pop();
    visit(runs[i].front());
    ++runs[i].at;
    if (runs[i].more()) heads.push(i);
  }
}

}  // namespace kyp::index
