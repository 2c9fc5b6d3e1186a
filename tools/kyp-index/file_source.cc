/*
 * Reads a file or standard input in pieces of up to 64 KiB, with an empty piece marking the end.
 */
#include "file_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/format.h"
#include "base/system_error.h"

namespace kyp::index {

result<std::unique_ptr<fileSource>> fileSource::open(const std::string& path) {
  // Standard input is duplicated, so that fd owns a descriptor of its own and not descriptor 0.
  unique_fd fd(path == "-" ? ::dup(0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorf("open %s: %s", path, describeErrno(errno));
  return std::unique_ptr<fileSource>(new fileSource(std::move(fd), path));
}

result<std::string_view> fileSource::next() {
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buffer_, sizeof buffer_);
    // The view points into buffer_, so the following call overwrites it.
    if (n >= 0) return std::string_view(buffer_, static_cast<size_t>(n));
    if (errno != EINTR) return errorf("read %s: %s", path_, describeErrno(errno));
  }
}

}  // namespace kyp::index
