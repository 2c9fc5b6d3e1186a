#include "sources/release_list_growth.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kyp {
namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

// Asks for huge pages on the whole huge pages that lie in [p, p + n). Only
// advice: where the system has none to give, nothing changes.
void adviseHugePages(const void* p, size_t n) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t from = (start + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t to = (start + n) & ~(kHugePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace

void growReleaseList(std::vector<release>& list) {
  static const bool mapped = ::mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1;
  (void)mapped;
  std::vector<release> bigger;
  bigger.reserve(std::max<size_t>(16, list.capacity() * 2));
  adviseHugePages(bigger.data(), bigger.capacity() * sizeof(release));
  std::move(list.begin(), list.end(), std::back_inserter(bigger));
  list.swap(bigger);
}

}  // namespace kyp
