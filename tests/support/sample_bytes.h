#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kyp::testing {

// size bytes of every value in no simple order (xorshift from a non-zero
// seed), so that a link that translates line ends, strips the eighth bit or
// honours flow-control characters garbles them. Other seeds give other bytes.
std::string sampleBytes(size_t size, uint32_t seed = 2463534242u);

}  // namespace kyp::testing
