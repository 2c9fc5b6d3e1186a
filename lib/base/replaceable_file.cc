/*
 * Judges by what stat finds at a path whether a rename may replace it, an empty error meaning yes.
 */
#include "base/replaceable_file.h"

#include <cerrno>

#include <sys/stat.h>

#include "base/escape.h"
#include "base/format.h"
#include "base/system_error.h"

namespace kyp {
namespace {

const char* kindOf(mode_t mode) {
  if (S_ISCHR(mode)) return "character device";
  if (S_ISBLK(mode)) return "block device";
  if (S_ISDIR(mode)) return "directory";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  return "file of an unknown kind";
}

}  // namespace

error replaceableFile(const std::string& path) {
  struct stat st {};
  // stat follows links, where lstat would not: a link to /dev/null counts as the device, and a
  // dangling link gives ENOENT like a missing path.
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return error();
    return errorf("%s: %s", controlEscaped(path), describeErrno(errno));
  }
  if (S_ISREG(st.st_mode)) return error();
  return errorf("%s is a %s, not a regular file", controlEscaped(path), kindOf(st.st_mode));
}

}  // namespace kyp
