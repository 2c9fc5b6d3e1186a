#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "finding.h"

namespace kyp::index {

// The release-order rule for one list: release numbers must increase with
// the dates. Unlike the other rules it has to see every release of the list
// before it can tell, and then in the order of the dates: it sorts what it
// keeps of each release (48 bytes) in runs of a bounded size, and where a
// list needs more than one run the runs wait in a temporary file and are
// merged from there, so that memory stays flat however long the list.
class releaseOrder {
 public:
  // pointer: the list's, its elements' pointers are that and their index.
  explicit releaseOrder(std::string pointer);
  ~releaseOrder();

  void add(int64_t seconds, int64_t number, int64_t index, textPosition at);
  // A finding for each release whose number is not greater than that of a
  // release with an earlier date.
  void finish(std::vector<finding>& out);

  struct entry {
    int64_t Seconds, Number, Index;
    textPosition At;
  };

 private:
  void spillRun();

  std::string pointer_;
  std::vector<entry> entries_;
  std::FILE* spill_ = nullptr;  // the sorted runs, each of kRun entries but the last
  size_t runs_ = 0;
};

}  // namespace kyp::index
