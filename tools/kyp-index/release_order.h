#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "finding.h"
#include "finding_list.h"

namespace kyp::index {

// The rules of a list's release numbers, release-order (they must increase
// with the dates) and duplicate-release (each is given once). Unlike the other
// rules they have to see every release of the list before they can tell, and
// then in the order of the dates or of the numbers: 48 bytes of each release
// are kept in sorted runs (see sortedRuns), so that memory stays flat however
// long the list.
class releaseOrder {
 public:
  // pointer: the list's, its elements' pointers are that and their index.
  explicit releaseOrder(std::string pointer);
  ~releaseOrder();

  // A release with a date and a number.
  void add(int64_t seconds, int64_t number, int64_t index, textPosition at);
  // A release's number, dated or not: key as written, at: its value's place.
  void addNumber(int64_t number, int64_t index, std::string_view key, textPosition at);
  // A finding for each release whose number is not greater than that of a
  // release with an earlier date, and for each that has the number of one
  // before it in the list.
  void finish(findingList& out);

  struct entry {
    int64_t Seconds, Number, Index;
    textPosition At;
  };
  struct runs;

 private:
  std::string pointer_;
  std::unique_ptr<runs> runs_;
};

}  // namespace kyp::index
