/*
 * Routes failed allocations to a one-line message and exit status 1.
 */
#include "base/out_of_memory.h"

#include <cstdlib>

#include "base/console.h"

namespace kyp {
namespace {

void onAllocationFailure() {
  endOutOfMemory();
}

}  // namespace

void endOutOfMemory() {
  writeErr("error: out of memory\n");
  // Runs no destructors or atexit handlers, which might allocate again.
  std::_Exit(1);
}

void endOnAllocationFailure() {
  std::set_new_handler(onAllocationFailure);
}

}  // namespace kyp
