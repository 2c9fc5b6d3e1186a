/*
 * Repeats write until the view is empty, dropping from its front what each call took.
 */
#include "base/write_all.h"

#include <cerrno>

#include <unistd.h>

#include "base/system_error.h"

namespace kyp {

error writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // Interrupted before any byte was taken, so the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return error(describeErrno(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace kyp
