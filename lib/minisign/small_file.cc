#include "minisign/small_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace kyp {

result<std::string> readSmallFile(const std::string& path, size_t limit) {
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorf("open %s: %s", path, describeErrno(errno));
  std::string data(limit + 1, '\0');
  size_t used = 0;
  while (used < data.size()) {
    const ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorf("read %s: %s", path, describeErrno(errno));
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (used > limit) return errorf("%s is larger than %d bytes", path, limit);
  data.resize(used);
  return data;
}

}  // namespace kyp
