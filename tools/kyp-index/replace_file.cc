#include "replace_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "base/write_all.h"

namespace kyp::index {
namespace {

const char* kindOf(mode_t mode) {
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  if (S_ISDIR(mode)) return "directory";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  return "file of an unknown kind";
}

error failed(const std::string& path, int errnum) {
  return errorf("write %s: %s", path, describeErrno(errnum));
}

// The folder synced too, so that the rename outlives a power cut.
void syncFolder(const std::string& path) {
  const unique_fd folder(::open(dirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
}

error fill(int fd, std::string_view text, mode_t mode, const std::string& path) {
  if (::fchmod(fd, mode) != 0) return failed(path, errno);
  if (error written = writeAll(fd, text)) return errorf("write %s: %v", path, written);
  if (::fsync(fd) != 0) return failed(path, errno);
  return {};
}

}  // namespace

error replaceableFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return error();
    return errorf("%s: %s", controlEscaped(path), describeErrno(errno));
  }
  if (S_ISREG(st.st_mode)) return error();
  return errorf("%s is a %s, not a regular file", controlEscaped(path), kindOf(st.st_mode));
}

error replaceFile(const std::string& path, std::string_view text, mode_t mode) {
  if (error err = replaceableFile(path)) return err;
  std::string temporary = path + ".XXXXXX";
  const unique_fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.valid()) return failed(path, errno);
  error err = fill(fd.get(), text, mode, path);
  if (!err && ::rename(temporary.c_str(), path.c_str()) != 0) err = failed(path, errno);
  if (err) {
    ::unlink(temporary.c_str());
    return err;
  }
  syncFolder(path);
  return {};
}

}  // namespace kyp::index
