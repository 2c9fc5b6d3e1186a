#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kyp::testing {

// A text written Times times over.
struct repeat {
  std::string Text;
  size_t Times = 1;
};

// The body that the repeats make one after the other, in gzip form. Made piece
// by piece: a body of gigabytes costs its compressed size in memory (about a
// thousandth of it where the repeats are short) and a second or so per GB.
std::string gzippedRepeats(const std::vector<repeat>& body);

}  // namespace kyp::testing
