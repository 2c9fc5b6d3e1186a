#include "releases/utf8_repair.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

// The all-ASCII test reads in blocks that overlap at the end: a bad byte must
// be found at every place in texts of every length around the block sizes.
TEST(RepairUtf8, ReplacesABadByteWhereverItStands) {
  for (size_t n = 1; n <= 20; ++n) {
    for (size_t at = 0; at < n; ++at) {
      SCOPED_TRACE(std::to_string(n) + " bytes, bad at " + std::to_string(at));
      std::string text(n, 'a');
      text[at] = '\xff';
      repairUtf8(text);
      EXPECT_EQ(text, std::string(at, 'a') + "\xef\xbf\xbd" + std::string(n - at - 1, 'a'));
    }
  }
  std::string valid = "d\xc3\xa9j\xc3\xa0";
  repairUtf8(valid);
  EXPECT_EQ(valid, "d\xc3\xa9j\xc3\xa0");
}

}  // namespace
}  // namespace kyp
