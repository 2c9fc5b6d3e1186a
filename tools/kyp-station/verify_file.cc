/*
 * Compares a file on disk with the index, looking only at what the index states and stopping at
 * the first mismatch.
 */
#include "verify_file.h"

#include <cerrno>

#include <sys/stat.h>

#include "base/escape.h"
#include "base/format.h"
#include "base/system_error.h"
#include "digest/sha256.h"

namespace kyp {

error verifyFile(const std::string& path, const std::string& displayName, const fileCheck& check) {
  const std::string name = controlEscaped(displayName);
  if (check.Size) {
    // The size comes from stat, so a file of the wrong length is turned away without being read.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errorf("stat %s: %s", path, describeErrno(errno));
    if (!check.sizeFits(st.st_size)) {
      return errorf("%s: size %d, the index says %d", name, static_cast<int64_t>(st.st_size),
                    *check.Size);
    }
  }
  // Without a stated digest the file isn't opened.
  if (!check.Sha256.empty()) {
    result<fileDigest> sum = digestFile(path);
    if (!sum.ok()) return sum.err();
    if (!check.digestFits(sum.value().Sha256)) {
      return errorf("%s: sha256 %s, the index says %s", name, sum.value().Sha256,
                    controlEscaped(check.Sha256));
    }
  }
  return {};
}

}  // namespace kyp
