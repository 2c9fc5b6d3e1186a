#pragma once

#include <cstddef>
#include <span>

#include "base/error.h"

namespace kyp {

// What one read gave: a count of bytes, or an error with none.
struct readResult {
  size_t Count = 0;
  error Err;
};

// Where the line reader gets its bytes, a little at a time: the serial port
// in the program, a scripted source in tests.
class byteInput {
 public:
  virtual ~byteInput() = default;
  // Fills the front of buffer. A count of 0 without an error means nothing
  // came within the source's own time limit.
  virtual readResult read(std::span<char> buffer) = 0;
};

}  // namespace kyp
