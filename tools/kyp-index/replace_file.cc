/*
 * Fills a temporary file beside the target, then renames it over the path. Until the rename the
 * target is untouched, and any failure once the temporary file exists unlinks it. Contents are
 * synced before the rename and the folder after it; the folder's sync is best effort, since the
 * new file is already in place.
 */
#include "replace_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/format.h"
#include "base/paths.h"
#include "base/replaceable_file.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "base/write_all.h"

namespace kyp::index {
namespace {

error failed(const std::string& path, int errnum) {
  return errorf("write %s: %s", path, describeErrno(errnum));
}

// The folder synced too, so that the rename outlives a power cut.
void syncFolder(const std::string& path) {
  const unique_fd folder(::open(dirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
}

error fill(int fd, std::string_view text, mode_t mode, const std::string& path) {
  // mkostemp creates the file with mode 0600, and fchmod sets the mode asked for without the umask
  // cutting it.
  if (::fchmod(fd, mode) != 0) return failed(path, errno);
  if (error written = writeAll(fd, text)) return errorf("write %s: %v", path, written);
  if (::fsync(fd) != 0) return failed(path, errno);
  return {};
}

}  // namespace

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
