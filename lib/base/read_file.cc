#include "base/read_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/format.h"
#include "base/out_of_memory.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace kyp {
namespace {

// The most memory the process may have: its address-space and data limits,
// and the machine's free memory. A read that would need more fails at once
// rather than growing until the system has nothing left to give.
size_t memoryCeiling() {
  size_t ceiling = std::numeric_limits<size_t>::max();
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      ceiling = std::min<size_t>(ceiling, limit.rlim_cur);
    }
  }
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    ceiling = std::min(ceiling, static_cast<size_t>(pages) * static_cast<size_t>(pageSize));
  }
  return ceiling;
}

error tooLarge(const std::string& path) {
  return errorf("read %s: %s", path, describeErrno(ENOMEM));
}

result<std::string> readAll(int fd, const std::string& path) {
  const size_t ceiling = memoryCeiling();
  struct stat st {};
  const size_t hint = ::fstat(fd, &st) == 0 && st.st_size > 0 ? st.st_size : 0;
  if (hint >= ceiling) return tooLarge(path);
  std::string data(hint + 1, '\0');  // one spare byte sees the end without a regrow
  size_t used = 0;
  for (;;) {
    if (used == data.size()) {
      // A regrow holds the old buffer and the new one at once. A file that
      // never ends, such as /dev/zero, stops here.
      if (data.size() > ceiling / 3) return tooLarge(path);
      data.resize(data.size() * 2);
    }
    const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorf("read %s: %s", path, describeErrno(errno));
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  data.resize(used);
  return data;
}

}  // namespace

result<std::string> readFile(const std::string& path) {
  unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorf("open %s: %s", path, describeErrno(errno));
  return readOpenFile(fd.get(), path);
}

result<std::string> readOpenFile(int fd, const std::string& path) {
  const allocationFailuresThrow throwing;
  try {
    return readAll(fd, path);
  } catch (const std::bad_alloc&) {
    // The buffer is gone by now, so there is memory again for the message.
    return tooLarge(path);
  }
}

}  // namespace kyp
