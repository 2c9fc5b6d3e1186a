#include "minisign/small_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace kyp {
namespace {

enum class readFault { none, open, notRegular, read, tooLarge };

struct boundedRead {
  readFault Fault = readFault::none;
  int Errno = 0;
  std::string Text;
};

boundedRead failedWith(readFault fault, int errnum = 0) {
  return boundedRead{.Fault = fault, .Errno = errnum, .Text = {}};
}

// Without O_NONBLOCK the open of a FIFO waits for a writer, before there is
// a descriptor to ask what the path is.
boundedRead readBounded(const std::string& path, size_t limit) {
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return failedWith(readFault::open, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failedWith(readFault::open, errno);
  if (!S_ISREG(st.st_mode)) return failedWith(readFault::notRegular);
  std::string data(limit + 1, '\0');
  size_t used = 0;
  while (used < data.size()) {
    const ssize_t n = ::read(fd.get(), data.data() + used, data.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failedWith(readFault::read, errno);
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (used > limit) return failedWith(readFault::tooLarge);
  data.resize(used);
  return boundedRead{.Fault = readFault::none, .Errno = 0, .Text = std::move(data)};
}

// The read's text, or its failure worded with the path, or without it where
// path is null: "open <path>: <reason>" or "open: <reason>", "<path> is no
// regular file" or "no regular file", and so on.
result<std::string> worded(boundedRead r, const std::string* path, size_t limit) {
  const std::string named = path ? " " + *path : "";
  const std::string subject = path ? *path + " is " : "";
  switch (r.Fault) {
    case readFault::none:
      break;
    case readFault::open:
      return errorf("open%s: %s", named, describeErrno(r.Errno));
    case readFault::notRegular:
      return errorf("%sno regular file", subject);
    case readFault::read:
      return errorf("read%s: %s", named, describeErrno(r.Errno));
    case readFault::tooLarge:
      return errorf("%slarger than %d bytes", subject, limit);
  }
  return std::move(r.Text);
}

}  // namespace

result<std::string> readSmallFile(const std::string& path, size_t limit) {
  return worded(readBounded(path, limit), &path, limit);
}

result<std::string> readSmallFileUnnamed(const std::string& path, size_t limit) {
  return worded(readBounded(path, limit), nullptr, limit);
}

}  // namespace kyp
