#pragma once

#include <filesystem>

namespace kyp::testing {

// How many descriptors this process has open: equal before and after an
// operation that must close everything it opened.
inline int openDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace kyp::testing
