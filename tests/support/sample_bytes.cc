/*
 * Fills a string with repeatable pseudo-random bytes, the low eight bits of each xorshift state.
 */
#include "support/sample_bytes.h"

namespace kyp::testing {

std::string sampleBytes(size_t size, uint32_t seed) {
  std::string data(size, '\0');
  uint32_t x = seed;
  for (char& c : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return data;
}

}  // namespace kyp::testing
