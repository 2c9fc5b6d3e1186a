/*
 * Ties update files to one public key: an index is accepted once its signature and then its
 * version have passed. The server's index and the local bundles come in by separate methods that
 * share the key and the version state, and both call acceptVersion after the signature is read, so
 * that the state learns versions from signed indexes alone. For local bundles the check goes on
 * from the signed index to the newest release of a kind and from there to the bundle's bytes.
 */
#include "index_trust.h"

#include <ctime>
#include <iterator>

#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "releases/bundle_kinds.h"
#include "verify_bundle.h"

namespace kyp {
namespace {

int64_t now() {
  return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

result<indexTrust> indexTrust::open(const std::string& keyPath, const std::string& stateDir) {
  result<publicKey> key = readPublicKeyFile(keyPath);
  if (!key.ok()) return errorf("-key: %v", key.err());
  if (stateDir.empty()) return errorf("-state: no HOME to keep the state under: give -state");
  result<versionState> state = versionState::open(stateDir);
  if (!state.ok()) return errorf("-state: %v", state.err());
  return indexTrust(key.value(), std::move(state.value()));
}

error indexTrust::acceptVersion(const signedIndex& signedBy) {
  if (!signedBy.Fields.Version) return errorf("signature: its trusted comment gives no version");
  const uint64_t version = *signedBy.Fields.Version;
  result<std::optional<uint64_t>> seen = state_.seen(signedBy.Id);
  if (!seen.ok()) return seen.err();
  // Compared before it is recorded, so a refused version leaves the state as it was: with 7 seen,
  // 6 is refused, 7 passes without a write and 8 is recorded.
  if (seen.value() && version < *seen.value()) {
    return errorf(
        "signature: version %d is older than version %d, seen before (%s): rollback refused",
        version, *seen.value(), controlEscaped(state_.fileOf(signedBy.Id)));
  }
  if (seen.value() && version == *seen.value()) return error();
  return state_.record(signedBy.Id, version);
}

error indexTrust::loadReleases(httpClient& client, const httpAddress& base, releases& index) {
  result<signedIndex> signedBy = loadSignedReleases(client, base, key_, now(), index);
  if (!signedBy.ok()) return signedBy.err();
  // index has already been handed to the reader here, so a caller must not use it after an error.
  if (error err = acceptVersion(signedBy.value())) return errorf("bad releases.json: %v", err);
  return error();
}

error indexTrust::checkLocal(const std::string& dir, const localBundles& found,
                             const std::vector<bundleBytes>& read) {
  bool any = false;
  for (const std::string& path : found) any = any || !path.empty();
  if (!any) return error();
  const std::string indexPath = controlEscaped(dir + "/" + kIndexName);
  releases index;
  result<signedIndex> signedBy = readSignedReleasesFile(dir, key_, now(), index);
  if (!signedBy.ok()) return signedBy.err();
  if (error err = acceptVersion(signedBy.value())) return errorf("bad %s: %v", indexPath, err);
  // One i picks the kind, its path and its bytes, so found and read must follow the order of
  // kBundleKinds.
  for (size_t i = 0; i < std::size(kBundleKinds); ++i) {
    if (found[i].empty()) continue;
    const std::string shown = controlEscaped(found[i]);
    const release* latest = newest(index.*kBundleKinds[i].Releases);
    if (!latest || baseName(latest->File) != baseName(found[i])) {
      return errorf("%s: not the newest %s that the signed %s lists", shown,
                    kBundleKinds[i].Display, indexPath);
    }
    const fileCheck check = latest->Check.wellFormed();
    if (!check.Size || check.Sha256.empty()) {
      return errorf("%s: the signed %s gives no size and sha256 for it", shown, indexPath);
    }
    if (error err = verifyBundle(read[i], shown, check)) return err;
  }
  return error();
}

}  // namespace kyp
