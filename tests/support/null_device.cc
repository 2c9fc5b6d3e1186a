/*
 * Makes and recognises the Linux null device by its character device number, 1:3.
 */
#include "support/null_device.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace kyp::testing {

bool makeNullDevice(const std::string& path) {
  return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
}

bool isNullDevice(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a symlink to a null device gives false.
  return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == ::makedev(1, 3);
}

}  // namespace kyp::testing
