#pragma once

#include <string>

#include <vector>

#include "base/error.h"
#include "bundle_bytes.h"
#include "http/http_address.h"
#include "http/http_client.h"
#include "minisign/public_key.h"
#include "releases/releases.h"
#include "releases/signed_index.h"
#include "run/local_bundles.h"
#include "version_state.h"

namespace kyp {

// What a station run with -key trusts: an index signed by that key, no older
// than the newest one this station has seen from it, and local bundles only
// as the signed index of their folder lists them.
class indexTrust {
 public:
  // The key file read and the state folder opened (made where missing).
  // Errors read "-key: <the key file's error>" or "-state: <...>".
  static result<indexTrust> open(const std::string& keyPath, const std::string& stateDir);

  // The server's index, as loadReleases reads it, where its signature holds
  // (loadSignedReleases) and its version is no rollback. Errors as
  // loadSignedReleases's, or "bad releases.json: signature: ..." for the
  // version.
  error loadReleases(httpClient& client, const httpAddress& base, releases& index);

  // Each local bundle found in dir, as read (read[i] for found[i]), against
  // dir's own signed releases.json: the newest release of its kind there
  // must name it, with a size and a sha256 that its bytes match. Nothing is
  // read where no bundle is local. Errors name the file:
  // readSignedReleasesFile's, the version's, "<path>: not the newest <kind>
  // that the signed <index> lists", "<path>: the signed <index> gives no
  // size and sha256 for it", or verifyBundle's.
  error checkLocal(const std::string& dir, const localBundles& found,
                   const std::vector<bundleBytes>& read);

 private:
  indexTrust(publicKey key, versionState state) : key_(key), state_(std::move(state)) {}
  // Refuses an index without a version or with one older than the newest
  // seen of its key, and records a newer one.
  error acceptVersion(const signedIndex& signedBy);

  publicKey key_;
  versionState state_;
};

}  // namespace kyp
