#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "finding.h"

namespace kyp::index {

// The release-order rule for one list: release numbers must increase with
// the dates. Unlike the other rules it has to see every release of the list
// before it can tell, so it keeps 32 bytes for each release that has both a
// readable date and a number.
class releaseOrder {
 public:
  // pointer: the list's, its elements' pointers are that and their index.
  explicit releaseOrder(std::string pointer) : pointer_(std::move(pointer)) {}

  void add(int64_t seconds, int64_t number, int64_t index, textPosition at);
  // A finding for each release whose number is not greater than that of a
  // release with an earlier date.
  void finish(std::vector<finding>& out);

 private:
  struct entry {
    int64_t Seconds, Number, Index;
    textPosition At;
  };
  std::string pointer_;
  std::vector<entry> entries_;
};

}  // namespace kyp::index
