/*
 * Signs and verifies with two signatures: one over the 64-byte hash of the content, and one over
 * that signature followed by the trusted comment. Signing ends in signHash, which fills the parts
 * and has signatureText write them as four lines. Verifying first parses the text and checks
 * algorithm and key id, then hashes the content if need be, then tests both signatures. The
 * untrusted comment is covered by neither, so a successful verification returns the trusted one
 * alone.
 */
#include "minisign/signature.h"

#include <algorithm>

#include "base/format.h"
#include "minisign/base64.h"
#include "minisign/text_lines.h"

namespace kyp {
namespace {

// The two names differ only in the case of the second letter, so comparisons must stay
// case-sensitive.
constexpr std::string_view kPrehashed = "ED";
constexpr std::string_view kLegacy = "Ed";
// Both prefixes include their space, so the text cut off behind them is the exact comment.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// Algorithm, key id and signature make 74 bytes, with the id at 2 and the signature at 10.
constexpr size_t kSignatureBytes = 2 + 8 + 64;

// The view borrows the hash's bytes, so the hash must outlive it.
std::string_view asText(const fileHash& hash) {
  return {reinterpret_cast<const char*>(hash.data()), hash.size()};
}

// Signing and verifying both build the message here, so they cannot drift apart. The comment goes
// in without its prefix or line feed.
std::string commentMessage(const ed25519Signature& signature, std::string_view trustedComment) {
  std::string message(signature.begin(), signature.end());
  message += trustedComment;
  return message;
}

error malformed(std::string_view why) {
  return errorf("malformed signature: %s", why);
}

// The number counts from 1 and serves the message only. The exact size is what lets parseSignature
// copy from fixed offsets without further checks.
result<std::string> decodedLine(std::string_view line, int number, size_t bytes) {
  auto decoded = base64Decoded(line);
  if (!decoded) return errorf("malformed signature: line %d is not base64", number);
  if (decoded->size() != bytes) {
    return errorf("malformed signature: line %d holds %d bytes, not %d", number, decoded->size(),
                  bytes);
  }
  return std::move(*decoded);
}

// A break inside a comment would add a line to the four-line text: "a\nb" would make it five,
// which parseSignature refuses.
bool oneLine(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos;
}

// The checks that need no file: its form, its algorithm and its key.
result<signatureParts> checkedParts(const publicKey& key, std::string_view signature) {
  auto parts = parseSignature(signature);
  if (!parts.ok()) return parts.err();
  const signatureParts& p = parts.value();
  // This comes before the general test so that a legacy signature gets advice rather than "unknown
  // algorithm".
  if (p.Algorithm == kLegacy) {
    return error("legacy signature algorithm \"Ed\" refused: sign again with the prehashed \"ED\"");
  }
  if (p.Algorithm != kPrehashed) return malformed("unknown algorithm");
  // The id is only a label, and matching it proves nothing about the signer. The check is here so
  // that the wrong key gives a clear message instead of a bad signature.
  if (p.Id != key.Id) {
    return errorf("signed by another key: the signature's key id is %s, the public key's %s",
                  keyIdText(p.Id), keyIdText(key.Id));
  }
  return parts;
}

result<verifiedSignature> verifyParts(const publicKey& key, const fileHash& hash,
                                      const signatureParts& parts) {
  if (!ed25519Verify(key.Key, asText(hash), parts.Signature)) {
    return error("bad signature: the file is not the one that was signed");
  }
  // The message starts with the first signature, so a comment and its signature taken from another
  // signed file fail here even under the same key.
  if (!ed25519Verify(key.Key, commentMessage(parts.Signature, parts.TrustedComment),
                     parts.CommentSignature)) {
    return error("bad signature of the trusted comment: it was changed after signing");
  }
  // The comment is handed out only after both signatures hold, so callers may act on its contents.
  return verifiedSignature{parts.TrustedComment};
}

}  // namespace

result<signatureParts> parseSignature(std::string_view text) {
  // The size is bounded before the text is split or decoded. The message spells the number out, so
  // it has to change along with the constant.
  if (text.size() > kMaxSignatureFileBytes) return malformed("larger than 16384 bytes");
  const auto lines = textLines(text, 4);
  if (!lines || lines->size() != 4) return malformed("not four lines");
  const auto& l = *lines;
  if (!l[0].starts_with(kUntrusted)) return malformed("line 1 is no \"untrusted comment: \"");
  if (!l[2].starts_with(kTrusted)) return malformed("line 3 is no \"trusted comment: \"");
  auto signature = decodedLine(l[1], 2, kSignatureBytes);
  if (!signature.ok()) return signature.err();
  auto commentSignature = decodedLine(l[3], 4, 64);
  if (!commentSignature.ok()) return commentSignature.err();
  signatureParts parts;
  const std::string& s = signature.value();
  parts.Algorithm = s.substr(0, 2);
  std::copy_n(s.begin() + 2, parts.Id.size(), parts.Id.begin());
  std::copy_n(s.begin() + 10, parts.Signature.size(), parts.Signature.begin());
  std::copy_n(commentSignature.value().begin(), 64, parts.CommentSignature.begin());
  parts.UntrustedComment = l[0].substr(kUntrusted.size());
  parts.TrustedComment = l[2].substr(kTrusted.size());
  // The length is measured without the prefix, as signHash measures it, so a comment that could be
  // signed is not too long to read back.
  if (parts.TrustedComment.size() > kMaxTrustedCommentBytes) {
    return malformed("the trusted comment is longer than 8192 bytes");
  }
  return parts;
}

std::string signatureText(const signatureParts& p) {
  // Appending in this order puts the fields where parseSignature looks for them.
  std::string signature(p.Algorithm);
  signature.append(p.Id.begin(), p.Id.end());
  signature.append(p.Signature.begin(), p.Signature.end());
  const std::string commentSignature(p.CommentSignature.begin(), p.CommentSignature.end());
  return std::string(kUntrusted) + p.UntrustedComment + "\n" + base64Encoded(signature) + "\n" +
         std::string(kTrusted) + p.TrustedComment + "\n" + base64Encoded(commentSignature) + "\n";
}

result<std::string> signHash(const secretKey& key, const fileHash& hash,
                             std::string_view trustedComment, std::string_view untrustedComment) {
  // The comments are checked before any signing, since a break in either would spoil the line
  // layout.
  if (!oneLine(trustedComment) || !oneLine(untrustedComment)) {
    return error("sign: a comment must be a single line");
  }
  if (trustedComment.size() > kMaxTrustedCommentBytes) {
    return error("sign: the trusted comment is longer than 8192 bytes");
  }
  signatureParts parts;
  parts.Algorithm = kPrehashed;
  parts.Id = key.Id;
  parts.UntrustedComment = untrustedComment;
  parts.TrustedComment = trustedComment;
  auto signature = ed25519Sign(key.Seed, asText(hash));
  if (!signature.ok()) return signature.err();
  parts.Signature = signature.value();
  // This needs the finished first signature as the start of its message, so the two signing steps
  // cannot be swapped.
  auto commentSignature = ed25519Sign(key.Seed, commentMessage(parts.Signature, trustedComment));
  if (!commentSignature.ok()) return commentSignature.err();
  parts.CommentSignature = commentSignature.value();
  return signatureText(parts);
}

result<std::string> signBytes(const secretKey& key, std::string_view bytes,
                              std::string_view trustedComment, std::string_view untrustedComment) {
  auto hash = hashBytes(bytes);
  if (!hash.ok()) return hash.err();
  return signHash(key, hash.value(), trustedComment, untrustedComment);
}

result<std::string> signFile(const secretKey& key, const std::string& path,
                             std::string_view trustedComment, std::string_view untrustedComment) {
  // The file is hashed before signHash looks at the comments, so an unreadable file is reported
  // ahead of a bad comment.
  auto hash = hashFile(path);
  if (!hash.ok()) return hash.err();
  return signHash(key, hash.value(), trustedComment, untrustedComment);
}

result<verifiedSignature> verifyHash(const publicKey& key, const fileHash& hash,
                                     std::string_view signature) {
  // With the hash already at hand, only the form, the algorithm and the key id stand before the
  // two signature tests.
  auto parts = checkedParts(key, signature);
  if (!parts.ok()) return parts.err();
  return verifyParts(key, hash, parts.value());
}

result<verifiedSignature> verifyBytes(const publicKey& key, std::string_view bytes,
                                      std::string_view signature) {
  // A malformed signature or one by another key is refused before any effort goes into hashing.
  auto parts = checkedParts(key, signature);
  if (!parts.ok()) return parts.err();
  auto hash = hashBytes(bytes);
  if (!hash.ok()) return hash.err();
  return verifyParts(key, hash.value(), parts.value());
}

result<verifiedSignature> verifyFile(const publicKey& key, const std::string& path,
                                     std::string_view signature) {
  auto parts = checkedParts(key, signature);
  if (!parts.ok()) return parts.err();
  // The file is opened only once the signature text has passed, so where both are bad the error is
  // about the signature.
  auto hash = hashFile(path);
  if (!hash.ok()) return hash.err();
  return verifyParts(key, hash.value(), parts.value());
}

}  // namespace kyp
