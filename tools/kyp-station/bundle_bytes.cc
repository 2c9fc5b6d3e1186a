/*
 * Loads a bundle file with its SHA-256 and a stat stamp, and later tells whether the path still
 * leads to that file unmodified. readBundle stamps the open descriptor before and after reading,
 * which shows a write in between; unchangedSince stamps the path, which also shows another file
 * renamed into its place.
 */
#include "bundle_bytes.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/escape.h"
#include "base/format.h"
#include "base/read_file.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "digest/sha256.h"

namespace kyp {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The change time is kept beside the modification time because utimensat can put the latter back,
// but moves the former in doing so.
fileStamp stampOf(const struct stat& st) {
  return {.Dev = st.st_dev,
          .Ino = st.st_ino,
          .Size = static_cast<int64_t>(st.st_size),
          .Modified = st.st_mtim,
          .Changed = st.st_ctim};
}

result<fileStamp> stampOf(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errorf("stat %s: %s", path, describeErrno(errno));
  if (!S_ISREG(st.st_mode)) return errorf("%s is not a regular file", path);
  return stampOf(st);
}

}  // namespace

// The access time has no part in this: reading the file may move it, and an untouched bundle would
// then look changed.
bool fileStamp::operator==(const fileStamp& other) const {
  return Dev == other.Dev && Ino == other.Ino && Size == other.Size &&
         sameTime(Modified, other.Modified) && sameTime(Changed, other.Changed);
}

result<bundleBytes> readBundle(const std::string& path) {
  const std::string shown = controlEscaped(path);
  // Not blocked by a FIFO in the bundle's place: it is refused as no regular file.
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return errorf("open %s: %s", shown, describeErrno(errno));
  result<fileStamp> before = stampOf(fd.get(), shown);
  if (!before.ok()) return before.err();
  result<std::string> data = readOpenFile(fd.get(), shown);
  if (!data.ok()) return data.err();
  result<fileStamp> after = stampOf(fd.get(), shown);
  if (!after.ok()) return after.err();
  if (!(after.value() == before.value())) return errorf("%s changed while it was read", shown);
  sha256 digest;
  if (!digest.ok()) return errorf("sha256 %s: cannot allocate memory", shown);
  // The digest must take the bytes before the return statement moves them out of data.
  digest.add(data.value());
  return bundleBytes{.Data = std::make_shared<const std::string>(std::move(data.value())),
                     .Sha256 = digest.hex(),
                     .Stamp = before.value()};
}

error unchangedSince(const std::string& path, const fileStamp& stamp) {
  struct stat st {};
  // A failed stat, as for a removed file, counts as a change; the stamp is compared only where
  // stat filled st.
  if (::stat(path.c_str(), &st) == 0 && stampOf(st) == stamp) return {};
  return errorf(
      "%s changed after the start; nothing of it was sent (restart the station to check and "
      "send the new file)",
      path);
}

}  // namespace kyp
