#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/byte_source.h"
#include "http/http_address.h"
#include "http/http_client.h"
#include "minisign/blake2b.h"
#include "minisign/key_id.h"
#include "minisign/public_key.h"
#include "minisign/trusted_comment.h"
#include "releases/releases.h"

namespace kyp {

// The name that a signature of the index must give as its "file:".
inline constexpr char kIndexName[] = "releases.json";
// The largest releases.json.minisig taken: one is some 300 bytes.
inline constexpr size_t kMaxIndexSignatureBytes = 4096;

// What a signature that holds says of the index: the key that made it and
// its trusted comment, whose File is kIndexName and whose Version and Expires
// are given.
struct signedIndex {
  keyId Id{};
  trustedFields Fields;
};

// Whether signature, the text of releases.json.minisig, vouches for the
// index whose BLAKE2b-512 is hash, the clock aside: at most
// kMaxIndexSignatureBytes, made by key over these bytes in the prehashed
// form, with a trusted comment that names releases.json (only that name is
// ever fetched, so a signature of another file was served in its place) and
// gives a version and an expiry. The one verdict of the station, the updater
// and kyp-index check -key. Errors read "<what>", such as "bad signature:
// ...", "legacy ...", "larger than 4096 bytes", "it signs \"other.json\",
// not releases.json" or "its trusted comment gives no expiry".
result<signedIndex> verifyIndexSignature(const publicKey& key, const fileHash& hash,
                                         std::string_view signature);

// verifyIndexSignature, and at now (unix seconds) an expiry not passed by
// more than the day's grace (kExpiryGraceSeconds). Errors read "signature:
// <verifyIndexSignature's>" or "signature: expired at 2024-01-02T00:00:00Z
// (a day's grace included)".
result<signedIndex> checkIndexSignature(const publicKey& key, const fileHash& hash,
                                        std::string_view signature, int64_t now);

// Reads the index from source into index (empty on entry) as readReleases
// does, every byte to the end hashed, and checks the signature over them.
// Where the signature fails its error wins over the reader's, since bytes
// that nobody signed are no index to tell about. Errors read
// "signature: ..." or the reader's.
result<signedIndex> readSignedReleases(byteSource& source, const publicKey& key,
                                       std::string_view signature, int64_t now, releases& index);

// loadReleases that trusts only a signed index: <base>/releases/releases.json.minisig
// is fetched first, with a bound, then the index, whose bytes must be the
// ones signed. Errors as loadReleases's, or "bad releases.json: signature:
// missing (<address>: HTTP 404)", "bad releases.json: signature: <address>:
// HTTP <status>", "bad releases.json: signature: <address> is larger than
// 4096 bytes" and checkIndexSignature's behind "bad releases.json: ".
result<signedIndex> loadSignedReleases(httpClient& client, const httpAddress& base,
                                       const publicKey& key, int64_t now, releases& index);

// The same for a folder of local bundles: <dir>/releases.json and its
// releases.json.minisig beside it. Errors read "bad <path>: signature: ...",
// "bad <path>: <reader's error>", or "bad <path>: signature: missing
// (<path>.minisig: <reason>)".
result<signedIndex> readSignedReleasesFile(const std::string& dir, const publicKey& key,
                                           int64_t now, releases& index);

}  // namespace kyp
