/*
 * Installs a new-handler that reports exhausted memory and ends the process.
 */
#include "base/out_of_memory.h"

#include <cstdlib>

#include "base/console.h"

namespace kyp {
namespace {

void onAllocationFailure() {
  // fatal would build a std::string, which itself needs memory.
  writeErr("error: out of memory\n");
  std::_Exit(1);
}

}  // namespace

void endOnAllocationFailure() {
  std::set_new_handler(onAllocationFailure);
}

}  // namespace kyp
