#include "releases/releases.h"

namespace kyp {

const release* newest(const std::vector<release>& list) {
  const release* best = nullptr;
  for (const release& r : list) {
    // A strict test keeps the first of equals.
    if (!best || dateOrder(r.Date, best->Date) > 0) best = &r;
  }
  return best;
}

}  // namespace kyp
