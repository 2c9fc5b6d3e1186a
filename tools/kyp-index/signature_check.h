#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "finding.h"
#include "http/http_address.h"
#include "http/http_client.h"
#include "minisign/blake2b.h"
#include "minisign/public_key.h"

namespace kyp::index {

// The index's signature as found beside it: its text, or why there is none.
struct foundSignature {
  std::string Name;  // where it was looked for, as shown
  bool Missing = false;
  std::string Text;
  error Failure;  // a read or a fetch that failed otherwise
};

// FILE.minisig, read with the bound that the benches hold it to.
foundSignature signatureBesideFile(const std::string& indexPath);
// <index address>.minisig from the server, read with that bound; 404 and 410
// mean that there is none.
foundSignature signatureOnServer(httpClient& client, const httpAddress& indexAddress);

// What check -key finds of the signature of the index whose BLAKE2b-512 is
// hash, at now (unix seconds), by the rules that the station and the updater
// hold it to (verifyIndexSignature), whatever the index's own name: rule
// signature where it is missing, can't be read or fails any of them; rule
// expired a day past its expiry, where they refuse it, and expires-soon
// within 14 days of it. The findings stand at the start of the index.
std::vector<finding> signatureFindings(const publicKey& key, const fileHash& hash,
                                       const foundSignature& found, int64_t now);

}  // namespace kyp::index
