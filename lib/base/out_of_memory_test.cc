#include "base/out_of_memory.h"

#include <cstddef>
#include <memory>

#include <gtest/gtest.h>

namespace kyp {
namespace {

volatile size_t hugeSize = size_t{1} << 62;
// Where the allocations' addresses go: an allocation that nothing can see may
// be left out altogether (clang does so at -O2), and would then never fail.
char* volatile seen = nullptr;

// A failed allocation anywhere ends the process with one line and status 1,
// not with an abort; where failures are asked to throw, they are caught.
TEST(OutOfMemoryDeathTest, EndsWithOneLine) {
#ifdef KYP_ASAN
  GTEST_SKIP() << "AddressSanitizer's allocator reports a failed allocation itself";
#endif
  EXPECT_EXIT(
      {
        endOnAllocationFailure();
        {
          const allocationFailuresThrow throwing;
          try {
            seen = std::make_unique<char[]>(hugeSize).get();
          } catch (const std::bad_alloc&) {
            // Reported by the caller as its own error.
          }
        }
        auto never = std::make_unique<char[]>(hugeSize);
        seen = never.get();
      },
      ::testing::ExitedWithCode(1), "^error: out of memory\n$");
}

}  // namespace
}  // namespace kyp
