/*
 * Points descriptor 1 at a temporary file and keeps a duplicate of the old one, which restore puts
 * back once; later calls change nothing.
 */
#include "support/stdout_capture.h"

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace kyp::testing {

stdoutCapture::stdoutCapture() : saved_(dup(STDOUT_FILENO)) {
  const unique_fd file(open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  dup2(file.get(), STDOUT_FILENO);
}

std::string stdoutCapture::text() {
  restore();
  return slurp(file_);
}

void stdoutCapture::restore() {
  if (!saved_.valid()) return;
  dup2(saved_.get(), STDOUT_FILENO);
  saved_.reset();
}

}  // namespace kyp::testing
