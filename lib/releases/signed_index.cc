/*
 * Reads a release index and accepts it only with a minisign signature by the given key that covers
 * all its bytes, names the index, gives a version and has not expired. The JSON reader stops after
 * the first value, so the bytes pass through a hashing source and the rest is drained before the
 * digest is taken. The server and the directory variants both get the signature first and then
 * stream the index through readSignedReleases. The index is filled before the signature is judged,
 * so its contents count only where the call succeeds.
 */
#include "releases/signed_index.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "minisign/expiry.h"
#include "minisign/signature.h"
#include "minisign/small_file.h"
#include "releases/release_reader.h"

namespace kyp {
namespace {

// Hands on the pieces of another source, each added to a digest on its way.
class hashingSource : public byteSource {
 public:
  // Keeps a reference only: inner must outlive this source.
  explicit hashingSource(byteSource& inner) : inner_(inner) {}
  result<std::string_view> next() override {
    result<std::string_view> piece = inner_.next();
    if (piece.ok()) hash_.add(piece.value());
    return piece;
  }
  bool ok() const { return hash_.ok(); }
  // Covers just the pieces pulled so far, so it is to be taken after drain.
  fileHash digest() { return hash_.digest(); }

 private:
  byteSource& inner_;
  blake2b512 hash_;
};

// A file's bytes piece by piece.
class fileSource : public byteSource {
 public:
  fileSource(unique_fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  result<std::string_view> next() override {
    ssize_t n = 0;
    do {
      // A read interrupted by a signal has delivered nothing and is simply repeated.
      n = ::read(fd_.get(), buffer_, sizeof buffer_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errorf("read %s: %s", path_, describeErrno(errno));
    // At the end of the file n is 0, which gives the empty view that means the end. The view
    // points into buffer_, so the next call overwrites it.
    return std::string_view(buffer_, static_cast<size_t>(n));
  }

 private:
  unique_fd fd_;
  std::string path_;
  char buffer_[65536];
};

// Gives for example 1970-01-01T00:00:00Z for 0. A time that gmtime_r can't represent, or whose
// text doesn't fit, comes out as the plain number of seconds.
std::string utcText(uint64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm parts {};
  char text[32] = "";
  if (::gmtime_r(&t, &parts) == nullptr ||
      ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) {
    return std::to_string(unixSeconds);
  }
  return text;
}

// The rest of source, pulled so that every byte is hashed.
error drain(byteSource& source) {
  // The source may already have given its end or an error to readReleases, so it has to bear being
  // asked again.
  for (;;) {
    result<std::string_view> piece = source.next();
    if (!piece.ok()) return piece.err();
    if (piece.value().empty()) return error();
  }
}

result<std::string> readBoundedBody(httpBody& body, const httpAddress& address) {
  std::string text;
  for (;;) {
    result<std::string_view> piece = body.next();
    if (!piece.ok()) return errorf("signature: %v", piece.err());
    if (piece.value().empty()) return text;
    // Checked before appending, so text never grows past the limit; a body of exactly the limit
    // passes.
    if (text.size() + piece.value().size() > kMaxIndexSignatureBytes) {
      return errorf("signature: %s is larger than %d bytes", address, kMaxIndexSignatureBytes);
    }
    text.append(piece.value());
  }
}

}  // namespace

// The comment's fields are looked at only after verifyHash has accepted the signature. On success
// File, Expires and Version are all set, which checkIndexSignature relies on. Whether the expiry
// has passed is not judged here, and errors come without the "signature: " that
// checkIndexSignature puts in front.
result<signedIndex> verifyIndexSignature(const publicKey& key, const fileHash& hash,
                                         std::string_view signature) {
  if (signature.size() > kMaxIndexSignatureBytes) {
    return errorf("larger than %d bytes", kMaxIndexSignatureBytes);
  }
  result<verifiedSignature> verified = verifyHash(key, hash, signature);
  if (!verified.ok()) return verified.err();
  result<trustedFields> fields = parseTrustedComment(verified.value().TrustedComment);
  if (!fields.ok()) return fields.err();
  const trustedFields& f = fields.value();
  // A signature of another file of the same key, served in this one's place.
  if (!f.File) return error("its trusted comment names no file");
  if (*f.File != kIndexName) return errorf("it signs %q, not %s", *f.File, kIndexName);
  if (!f.Expires) return error("its trusted comment gives no expiry");
  // Without one a bench that keeps the newest version can't tell a rollback.
  if (!f.Version) return error("its trusted comment gives no version");
  // Parsed once more just for the key id, which goes into the result.
  result<signatureParts> parts = parseSignature(signature);
  if (!parts.ok()) return parts.err();
  return signedIndex{.Id = parts.value().Id, .Fields = f};
}

result<signedIndex> checkIndexSignature(const publicKey& key, const fileHash& hash,
                                        std::string_view signature, int64_t now) {
  result<signedIndex> verified = verifyIndexSignature(key, hash, signature);
  if (!verified.ok()) return errorf("signature: %v", verified.err());
  // Can be dereferenced unchecked: verifyIndexSignature refuses a signature without an expiry.
  const uint64_t expires = *verified.value().Fields.Expires;
  if (expiryAt(expires, now) == expiryState::expired) {
    return errorf("signature: expired at %s (a day's grace included)", utcText(expires));
  }
  return verified;
}

result<signedIndex> readSignedReleases(byteSource& source, const publicKey& key,
                                       std::string_view signature, int64_t now, releases& index) {
  hashingSource hashing(source);
  if (!hashing.ok()) return errorf("signature: BLAKE2b-512 failed in libcrypto");
  // The error is held back and not returned, because the signature is judged first and needs the
  // digest of the whole source.
  error readErr = readReleases(hashing, index);
  if (error drainErr = drain(hashing)) {
    if (!readErr) return drainErr;
  }
  // The signature's verdict comes before the reader's. Bytes changed on the way so that they no
  // longer parse are reported as a signature failure, and a JSON error is told only of an index
  // the key did sign.
  result<signedIndex> signedBy = checkIndexSignature(key, hashing.digest(), signature, now);
  if (!signedBy.ok()) return signedBy.err();
  if (readErr) return readErr;
  return signedBy;
}

result<signedIndex> loadSignedReleases(httpClient& client, const httpAddress& base,
                                       const publicKey& key, int64_t now, releases& index) {
  const httpAddress address = base.followedBy("/releases/releases.json");
  const httpAddress sigAddress = base.followedBy("/releases/releases.json.minisig");
  // Requested before the index, so a missing or oversized signature fails without the index being
  // asked for.
  result<httpBody> sigAnswer = client.get(sigAddress);
  if (!sigAnswer.ok()) return errorf("cannot reach the update server: %v", sigAnswer.err());
  if (sigAnswer.value().status() == 404) {
    return errorf("bad releases.json: signature: missing (%s: HTTP 404)", sigAddress);
  }
  if (sigAnswer.value().status() != 200) {
    return errorf("bad releases.json: signature: %s: HTTP %d", sigAddress,
                  sigAnswer.value().status());
  }
  result<std::string> signature = readBoundedBody(sigAnswer.value(), sigAddress);
  if (!signature.ok()) return errorf("bad releases.json: %v", signature.err());
  result<httpBody> answer = client.get(address);
  if (!answer.ok()) return errorf("cannot reach the update server: %v", answer.err());
  // Refers into answer, which has to stay alive while the body is streamed below.
  httpBody& body = answer.value();
  if (body.status() != 200) return errorf("bad releases.json: %s: HTTP %d", address, body.status());
  result<signedIndex> signedBy = readSignedReleases(body, key, signature.value(), now, index);
  if (!signedBy.ok()) return errorf("bad releases.json: %v", signedBy.err());
  return signedBy;
}

result<signedIndex> readSignedReleasesFile(const std::string& dir, const publicKey& key,
                                           int64_t now, releases& index) {
  const std::string path = dir + "/" + kIndexName;
  const std::string sigPath = path + ".minisig";
  result<std::string> signature = readSmallFile(sigPath, kMaxIndexSignatureBytes);
  if (!signature.ok()) return errorf("bad %s: signature: missing (%v)", path, signature.err());
  // O_CLOEXEC keeps the descriptor from programs this process executes, and O_NOCTTY keeps a
  // terminal found at that path from becoming the controlling one.
  unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return errorf("bad %s: open: %s", path, describeErrno(errno));
  fileSource source(std::move(fd), path);
  result<signedIndex> signedBy = readSignedReleases(source, key, signature.value(), now, index);
  if (!signedBy.ok()) return errorf("bad %s: %v", path, signedBy.err());
  return signedBy;
}

}  // namespace kyp
