/*
 * Signs a file and puts the signature beside it, refusing a version that does not rise.
 * signIndexFile reads the key first, because versionInPlace needs its id to tell whether the
 * signature already there counts. Replacing that signature is the last step, reached only once the
 * version has passed and signing has succeeded.
 */
#include "index_signing.h"

#include <cerrno>

#include <unistd.h>

#include "base/format.h"
#include "base/paths.h"
#include "minisign/signature.h"
#include "minisign/small_file.h"
#include "minisign/trusted_comment.h"
#include "replace_file.h"
#include "utc_time.h"

namespace kyp::index {
namespace {

// The version of the signature in place where the same key made it; 0
// where there is none, or another key's.
result<uint64_t> versionInPlace(const std::string& path, const keyId& id) {
  auto text = readSmallFile(path, kMaxSignatureFileBytes);
  if (!text.ok()) {
    // Only a missing file counts as version 0; one that exists but can't be read is an error,
    // since its version is unknown.
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return uint64_t{0};
    return text.err();
  }
  auto parts = parseSignature(text.value());
  if (!parts.ok()) return errorf("%s: %v: remove it to sign afresh", path, parts.err());
  if (parts.value().Id != id) return uint64_t{0};
  auto fields = parseTrustedComment(parts.value().TrustedComment);
  if (!fields.ok()) return errorf("%s: %v: remove it to sign afresh", path, fields.err());
  // A signature of this key without a version counts as 0, so any version from 1 up may follow it.
  return fields.value().Version.value_or(0);
}

}  // namespace

result<std::string> signIndexFile(const signRequest& request, int64_t now) {
  auto key = readSecretKeyFile(request.KeyPath);
  if (!key.ok()) return errorf("sign: %v", key.err());
  const std::string signaturePath = request.File + ".minisig";
  if (error err = replaceableFile(signaturePath)) return errorf("sign: %v", err);
  auto previous = versionInPlace(signaturePath, key.value().Id);
  if (!previous.ok()) return errorf("sign: %v", previous.err());
  const uint64_t stamp = now > 0 ? static_cast<uint64_t>(now) : 0;
  const uint64_t version = request.Version.value_or(stamp);
  // With no signature in place the previous version is 0, so version 0 itself is refused, as when
  // now is 0 and no version is given.
  if (version <= previous.value()) {
    return errorf(
        "sign: version %s is not above %s, the version that %s holds: give -version above it",
        std::to_string(version), std::to_string(previous.value()), signaturePath);
  }
  // 86400 seconds a day: 90 days add 7776000 to the time of signing, whatever version was given.
  const uint64_t expires = stamp + static_cast<uint64_t>(request.ExpiresDays) * 86400;
  const std::string comment = trustedCommentText(stamp, baseName(request.File), version, expires);
  auto text = signFile(key.value(), request.File, comment,
                       "kyp-index signature, key id " + keyIdText(key.value().Id));
  if (!text.ok()) return errorf("sign: %v", text.err());
  if (error err = replaceFile(signaturePath, text.value(), 0644)) return errorf("sign: %v", err);
  return format("signed %s: version %s, expires %s (%s)\n", request.File, std::to_string(version),
                utcTimeText(expires), signaturePath);
}

}  // namespace kyp::index
