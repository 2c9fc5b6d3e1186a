#pragma once

#include <new>

namespace kyp {

// From now on an allocation that fails ends the process with the one line
// "error: out of memory" on standard error and status 1, written without
// allocating, instead of an exception that nothing catches.
void endOnAllocationFailure();

// Ends the process as a failed allocation does: for a library that reports
// running out of memory by a code of its own rather than through new.
[[noreturn]] void endOutOfMemory();

// While it lives, a failed allocation throws std::bad_alloc as usual, for code
// that turns it into an error of its own.
class allocationFailuresThrow {
 public:
  allocationFailuresThrow() : saved_(std::set_new_handler(nullptr)) {}
  ~allocationFailuresThrow() { std::set_new_handler(saved_); }
  allocationFailuresThrow(const allocationFailuresThrow&) = delete;
  allocationFailuresThrow& operator=(const allocationFailuresThrow&) = delete;

 private:
  std::new_handler saved_;
};

}  // namespace kyp
