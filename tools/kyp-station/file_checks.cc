/*
 * Checks a release file against what the index says of it. checkOf keeps only the well-formed
 * values of a release, and verifyFile then compares just those with the file, so a release without
 * them passes unchecked.
 */
#include "file_checks.h"

#include <cctype>
#include <cerrno>

#include <sys/stat.h>

#include "base/escape.h"
#include "base/format.h"
#include "base/system_error.h"
#include "digest/sha256.h"

namespace kyp {
namespace {

bool isDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    // The cast matters: a negative char passed to isxdigit is undefined behaviour.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

fileCheck checkOf(const release& r) {
  fileCheck check;
  // A size of 0 is a real expectation; only a negative one counts as absent.
  if (r.Size >= 0) check.Size = r.Size;
  if (isDigest(r.Sha256)) check.Sha256 = lowered(r.Sha256);
  return check;
}

error verifyFile(const std::string& path, const std::string& displayName, const fileCheck& check) {
  const std::string name = controlEscaped(displayName);
  // The size goes first since it needs no reading: a file of the wrong length is refused before
  // its contents are hashed.
  if (check.Size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errorf("stat %s: %s", path, describeErrno(errno));
    if (st.st_size != *check.Size) {
      return errorf("%s: size %d, the index says %d", name, static_cast<int64_t>(st.st_size),
                    *check.Size);
    }
  }
  if (!check.Sha256.empty()) {
    result<fileDigest> sum = digestFile(path);
    if (!sum.ok()) return sum.err();
    // An exact comparison of text, which is why checkOf lowers the index's digits.
    if (sum.value().Sha256 != check.Sha256) {
      return errorf("%s: sha256 %s, the index says %s", name, sum.value().Sha256, check.Sha256);
    }
  }
  return {};
}

}  // namespace kyp
