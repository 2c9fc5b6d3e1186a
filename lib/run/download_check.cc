/*
 * Digests the file on disk once, then holds size and sha256 in turn to the release's check,
 * returning the first mismatch as an error.
 */
#include "run/download_check.h"

#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "digest/sha256.h"

namespace kyp {

error checkDownload(const std::string& path, const release& latest) {
  const fileCheck check = latest.Check.wellFormed();
  if (!check.Size && check.Sha256.empty()) return {};
  result<fileDigest> got = digestFile(path);
  if (!got.ok()) return got.err();
  const std::string name = controlEscaped(baseName(latest.File));
  // A truncated file stops here, where two counts tell more than two unequal digests would.
  if (!check.sizeFits(got.value().Size)) {
    return errorf("%s: size %d, but the index says %d", name, got.value().Size, *check.Size);
  }
  if (!check.digestFits(got.value().Sha256)) {
    return errorf("%s: sha256 %s, but the index says %s", name, got.value().Sha256, check.Sha256);
  }
  return {};
}

}  // namespace kyp
