#include "run/process_start.h"

#include <csignal>

#include "base/console.h"
#include "base/out_of_memory.h"
#include "cleanup/interrupts.h"

namespace kyp {

void startProcess() {
  // Before anything can open a file that would stand in for a standard stream.
  openClosedStandardStreams();
  ignoreBrokenPipes();
  // Past a file size limit a write must fail with its error, which the
  // download reports, rather than end the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  endOnAllocationFailure();
  cleanUpOnInterrupt();
}

}  // namespace kyp
