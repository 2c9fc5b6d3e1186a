/*
 * Reads a file to its end into one string, with the size from fstat as a first guess only.
 */
#include "base/read_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace kyp {

result<std::string> readFile(const std::string& path) {
  unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorf("open %s: %s", path, describeErrno(errno));
  struct stat st {};
  const size_t hint = ::fstat(fd.get(), &st) == 0 && st.st_size > 0 ? st.st_size : 0;
  // For a 10-byte file the buffer has 11: the first read fills 10, and the second, with room for
  // one, returns 0.
  std::string data(hint + 1, '\0');  // one spare byte sees the end without a regrow
  size_t used = 0;
  for (;;) {
    // A read into no space would return 0 and pass for the end of the file.
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorf("read %s: %s", path, describeErrno(errno));
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  data.resize(used);
  return data;
}

}  // namespace kyp
