/*
 * Compares a bundle already in memory with the index, size before digest, and returns the first
 * mismatch or an empty error.
 */
#include "verify_bundle.h"

#include "base/escape.h"
#include "base/format.h"

namespace kyp {

error verifyBundle(const bundleBytes& bytes, const std::string& displayName,
                   const fileCheck& check) {
  const std::string name = controlEscaped(displayName);
  const int64_t size = static_cast<int64_t>(bytes.Data->size());
  // An index without a size fits any, so Size is set where it's dereferenced.
  if (!check.sizeFits(size))
    return errorf("%s: size %d, the index says %d", name, size, *check.Size);
  if (!check.digestFits(bytes.Sha256)) {
    return errorf("%s: sha256 %s, the index says %s", name, bytes.Sha256,
                  controlEscaped(check.Sha256));
  }
  return {};
}

}  // namespace kyp
