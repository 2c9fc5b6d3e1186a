#include "releases/releases.h"

namespace kyp {

const release* newest(const std::vector<release>& list) {
  const release* best = nullptr;
  for (const release& r : list) {
    // std::string compares as unsigned bytes; a strict test keeps the first of equals.
    if (!best || r.Date > best->Date) best = &r;
  }
  return best;
}

}  // namespace kyp
