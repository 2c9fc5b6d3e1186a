#pragma once

#include <string_view>

#include "base/error.h"

namespace kyp {

// A stream of bytes that its reader pulls piece by piece.
class byteSource {
 public:
  virtual ~byteSource() = default;
  // The next piece: never empty except at the end of the stream, and valid
  // until the next call.
  virtual result<std::string_view> next() = 0;
};

}  // namespace kyp
