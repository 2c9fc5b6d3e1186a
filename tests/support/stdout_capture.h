#pragma once

#include <string>

#include "base/unique_fd.h"
#include "support/temp_dir.h"

namespace kyp::testing {

// Standard output, descriptor 1, goes to a file while the object lives, so
// that what the code under test writes there can be compared.
class stdoutCapture {
 public:
  stdoutCapture();
  ~stdoutCapture() { restore(); }
  stdoutCapture(const stdoutCapture&) = delete;
  stdoutCapture& operator=(const stdoutCapture&) = delete;

  // Puts standard output back and gives what was written to it.
  std::string text();

 private:
  void restore();

  tempDir dir_;
  std::string file_ = dir_ / "stdout";
  unique_fd saved_;
};

}  // namespace kyp::testing
