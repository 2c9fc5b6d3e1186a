/*
 * Turns the state of an index's signature into findings, in two steps. signatureBesideFile or
 * signatureOnServer first fills a foundSignature, where Missing, Failure and Text are
 * alternatives. signatureFindings then verifies the text against the index's hash and looks at the
 * expiry only once that has passed, so a call yields one finding or none.
 */
#include "signature_check.h"

#include <cerrno>

#include <unistd.h>

#include "base/format.h"
#include "minisign/expiry.h"
#include "minisign/small_file.h"
#include "releases/signed_index.h"
#include "utc_time.h"

namespace kyp::index {
namespace {

finding atStart(ruleId rule, std::string message) {
  return finding{rule, "", textPosition{0, 1, 1}, std::move(message)};
}

finding signatureFinding(const foundSignature& found, const error& why) {
  return atStart(ruleId::signature, format("%q: %v", found.Name, why));
}

std::vector<finding> expiryFindings(const foundSignature& found, uint64_t expires, int64_t now) {
  const std::string when = utcTimeText(expires);
  switch (expiryAt(expires, now)) {
    case expiryState::expired:
      return {
          atStart(ruleId::expired,
                  format("%q: the signature expired at %s, over a day ago: sign the index again",
                         found.Name, when))};
    case expiryState::expiresSoon:
      // The expiresSoon state covers both sides of the expiry, and the wording differs. The sign
      // test comes first because a negative now, cast to unsigned, would become huge and look past
      // the expiry.
      if (now >= 0 && static_cast<uint64_t>(now) >= expires) {
        return {atStart(ruleId::expiresSoon,
                        format("%q: the signature expired at %s; benches allow it a day's grace: "
                               "sign the index again now",
                               found.Name, when))};
      }
      return {atStart(ruleId::expiresSoon,
                      format("%q: the signature expires at %s: sign the index again before then",
                             found.Name, when))};
    case expiryState::valid:
      break;
  }
  return {};
}

}  // namespace

foundSignature signatureBesideFile(const std::string& indexPath) {
  foundSignature found;
  found.Name = indexPath + ".minisig";
  auto text = readSmallFileUnnamed(found.Name, kMaxIndexSignatureBytes);
  if (text.ok()) {
    found.Text = std::move(text.value());
  } else if (::access(found.Name.c_str(), F_OK) != 0 && errno == ENOENT) {
    // The read failed and access finds nothing under that name, so the signature counts as absent
    // rather than unreadable. A dangling link ends here too, since access follows links.
    found.Missing = true;
  } else {
    found.Failure = text.err();
  }
  return found;
}

foundSignature signatureOnServer(httpClient& client, const httpAddress& indexAddress) {
  const httpAddress address = indexAddress.followedBy(".minisig");
  foundSignature found;
  found.Name = address.formatted();
  result<httpBody> answer = client.get(address);
  if (!answer.ok()) {
    found.Failure = answer.err();
    return found;
  }
  const int status = answer.value().status();
  if (status == 404 || status == 410) {
    found.Missing = true;
    return found;
  }
  if (status != 200) {
    // Any other status says nothing about whether a signature exists, so a 500 is reported as
    // "HTTP 500" and not as an unsigned index.
    found.Failure = errorf("HTTP %d", status);
    return found;
  }
  // One byte past the bound is enough for the verdict to refuse it.
  while (found.Text.size() <= kMaxIndexSignatureBytes) {
    result<std::string_view> piece = answer.value().next();
    if (!piece.ok()) {
      found.Failure = piece.err();
      return found;
    }
    if (piece.value().empty()) break;
    // Cuts the piece so that the text never grows past the bound plus one. With a bound of 4096
    // and 4000 bytes held, a piece of 500 adds only 97.
    found.Text += piece.value().substr(0, kMaxIndexSignatureBytes + 1 - found.Text.size());
  }
  return found;
}

std::vector<finding> signatureFindings(const publicKey& key, const fileHash& hash,
                                       const foundSignature& found, int64_t now) {
  if (found.Missing) {
    return {atStart(ruleId::signature,
                    format("%q: no signature: the index is not signed", found.Name))};
  }
  if (found.Failure) return {signatureFinding(found, found.Failure)};
  result<signedIndex> verified = verifyIndexSignature(key, hash, found.Text);
  if (!verified.ok()) return {signatureFinding(found, verified.err())};
  // Expires is dereferenced without a test, relying on verification to refuse a signature that has
  // no expiry.
  return expiryFindings(found, *verified.value().Fields.Expires, now);
}

}  // namespace kyp::index
