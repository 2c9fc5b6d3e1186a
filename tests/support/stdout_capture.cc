#include "support/stdout_capture.h"

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace kyp::testing {

stdoutCapture::stdoutCapture() : saved_(dup(STDOUT_FILENO)) {
  const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  dup2(fd, STDOUT_FILENO);
  close(fd);
}

std::string stdoutCapture::text() {
  restore();
  return slurp(file_);
}

void stdoutCapture::restore() {
  if (saved_ < 0) return;
  dup2(saved_, STDOUT_FILENO);
  close(std::exchange(saved_, -1));
}

}  // namespace kyp::testing
