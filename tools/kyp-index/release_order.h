#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "finding.h"
#include "finding_list.h"

namespace kyp::index {

// The release-order rule for one list: release numbers must increase with
// the dates. Unlike the other rules it has to see every release of the list
// before it can tell, and then in the order of the dates: it keeps 48 bytes
// of each release in runs of a bounded size, each sorted on a thread of its
// own while the reading goes on and written to a temporary file, and merges
// the runs at the end, so that memory stays flat however long the list.
// Where the file can't be had or written, the runs stay in memory.
class releaseOrder {
 public:
  // pointer: the list's, its elements' pointers are that and their index.
  explicit releaseOrder(std::string pointer);
  ~releaseOrder();

  void add(int64_t seconds, int64_t number, int64_t index, textPosition at);
  // A finding for each release whose number is not greater than that of a
  // release with an earlier date.
  void finish(findingList& out);

  struct entry {
    int64_t Seconds, Number, Index;
    textPosition At;
  };

 private:
  void spillRun();
  void joinSorter();

  std::string pointer_;
  std::vector<entry> entries_;  // not yet in a run
  std::FILE* spill_ = nullptr;  // the sorted runs, each of kRun entries
  size_t runs_ = 0;             // runs written whole
  bool failed_ = false;         // the file failed: what is left stays in entries_
  std::thread sorter_;          // sorts and writes sorting_
  std::vector<entry> sorting_;
  bool written_ = false;
};

}  // namespace kyp::index
