#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "minisign/blake2b.h"
#include "minisign/ed25519.h"
#include "minisign/key_id.h"
#include "minisign/public_key.h"
#include "minisign/secret_key.h"

namespace kyp {

// A detached signature, FILE.minisig, four lines:
//   untrusted comment: <text>
//   base64 of "ED" ‖ key id ‖ Ed25519(BLAKE2b-512(file))
//   trusted comment: <text>
//   base64 of Ed25519(the signature above ‖ the trusted comment)
// Only the prehashed algorithm "ED" is accepted. The legacy "Ed", which
// signs the file itself, is refused.
struct signatureParts {
  std::string Algorithm;
  keyId Id{};
  ed25519Signature Signature{};
  std::string UntrustedComment;
  std::string TrustedComment;
  ed25519Signature CommentSignature{};
};

// The largest signature file read; the trusted comment's share of it is
// bounded by kMaxTrustedCommentBytes.
inline constexpr size_t kMaxSignatureFileBytes = 16384;
inline constexpr size_t kMaxTrustedCommentBytes = 8192;

// The parts of a signature file's text, which may come from anyone. Errors
// read "malformed signature: <what is wrong>".
result<signatureParts> parseSignature(std::string_view text);
std::string signatureText(const signatureParts& parts);

// The signature file's text for the file whose BLAKE2b-512 is hash. The
// comments must be single lines; the trusted one at most
// kMaxTrustedCommentBytes long.
result<std::string> signHash(const secretKey& key, const fileHash& hash,
                             std::string_view trustedComment, std::string_view untrustedComment);
result<std::string> signBytes(const secretKey& key, std::string_view bytes,
                              std::string_view trustedComment, std::string_view untrustedComment);
// The file read in pieces; errors as hashFile's, or signHash's.
result<std::string> signFile(const secretKey& key, const std::string& path,
                             std::string_view trustedComment, std::string_view untrustedComment);

// A signature that holds: its trusted comment, now vouched for by the key.
struct verifiedSignature {
  std::string TrustedComment;
};

// Each checks the signature text against the public key and the file. The
// error names which check failed:
//   "malformed signature: <what is wrong>"
//   "legacy signature algorithm \"Ed\" refused: ..."
//   "signed by another key: the signature's key id is <hex>, the public key's <hex>"
//   "bad signature: ..."
//   "bad signature of the trusted comment: ..."
// A missing signature file is the caller's to report. verifyFile reads the
// file only once the signature has passed every check that needs no file,
// and gives hashFile's errors as they are.
result<verifiedSignature> verifyHash(const publicKey& key, const fileHash& hash,
                                     std::string_view signature);
result<verifiedSignature> verifyBytes(const publicKey& key, std::string_view bytes,
                                      std::string_view signature);
result<verifiedSignature> verifyFile(const publicKey& key, const std::string& path,
                                     std::string_view signature);

}  // namespace kyp
