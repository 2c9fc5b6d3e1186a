/*
 * Generates, writes and reads unencrypted secret keys as a fixed record in base64 under a comment
 * line. Reading checks the header, copies the fields from their offsets and then proves the stored
 * public half against the seed. Writing appends the same fields in order without using the
 * offsets, so the two sides must be changed together.
 */
#include "minisign/secret_key.h"

#include <algorithm>

#include <openssl/rand.h>

#include "base/format.h"
#include "minisign/base64.h"
#include "minisign/small_file.h"
#include "minisign/text_lines.h"

namespace kyp {
namespace {

constexpr std::string_view kComment = "untrusted comment:";
// The sums put the id at 54, the seed at 62 and the public half at 94, in a record of 158 bytes.
constexpr size_t kIdAt = 2 + 2 + 2 + 32 + 8 + 8;
constexpr size_t kSeedAt = kIdAt + 8;
constexpr size_t kPublicAt = kSeedAt + 32;
constexpr size_t kKeyBytes = kPublicAt + 32 + 32;

error checkHeader(std::string_view bytes) {
  // The size comes first because substr here and copyOut later rely on it.
  if (bytes.size() != kKeyBytes) {
    return errorf("secret key: %d bytes, not %d", bytes.size(), kKeyBytes);
  }
  if (!bytes.starts_with("Ed") || bytes.substr(4, 2) != "B2") {
    return error("secret key: not an Ed25519 key with a B2 checksum");
  }
  const std::string_view kdf = bytes.substr(2, 2);
  // An encrypted key is told apart from an unknown kdf so that its owner learns what to do.
  if (kdf == "Sc") {
    return error(
        "secret key: encrypted with a password (scrypt), which is not supported here: "
        "write the key out again without a password");
  }
  // The length is given because a plain "\0\0" would be read as an empty string.
  if (kdf != std::string_view("\0\0", 2)) return error("secret key: unknown key derivation");
  // An empty error means success; the caller tests it as a condition.
  return {};
}

template <size_t N>
void copyOut(std::string_view bytes, size_t at, std::array<uint8_t, N>& out) {
  // N comes from the destination, so a field's type sets how much is copied; bytes must reach at
  // least to at + N.
  std::copy_n(bytes.begin() + at, N, out.begin());
}

}  // namespace

result<secretKey> generateSecretKey() {
  auto pair = generateEd25519();
  if (!pair.ok()) return pair.err();
  secretKey key;
  key.Seed = pair.value().Seed;
  key.Public = pair.value().Public;
  // The id is drawn separately from the key pair, so it cannot be worked out from the key and must
  // be stored with it.
  if (RAND_bytes(key.Id.data(), static_cast<int>(key.Id.size())) != 1) {
    return error("secret key: no random bytes for the key id");
  }
  return key;
}

publicKey publicKeyOf(const secretKey& key) {
  return publicKey{key.Id, key.Public};
}

result<secretKey> parseSecretKeyFile(std::string_view text) {
  const auto lines = textLines(text, 2);
  if (!lines || lines->size() != 2) return error("secret key: not two lines");
  if (!(*lines)[0].starts_with(kComment)) {
    return error("secret key: the first line is no \"untrusted comment:\"");
  }
  const auto bytes = base64Decoded((*lines)[1]);
  if (!bytes) return error("secret key: the key line is not base64");
  if (error bad = checkHeader(*bytes)) return bad;
  secretKey key;
  copyOut(*bytes, kIdAt, key.Id);
  copyOut(*bytes, kSeedAt, key.Seed);
  copyOut(*bytes, kPublicAt, key.Public);
  // A damaged seed would otherwise sign without complaint and give signatures that the public key
  // rejects.
  auto derived = ed25519PublicOf(key.Seed);
  if (!derived.ok()) return derived.err();
  if (derived.value() != key.Public) {
    return error("secret key: damaged: its public half is not the one its seed gives");
  }
  return key;
}

result<secretKey> readSecretKeyFile(const std::string& path) {
  auto text = readSmallFile(path, kMaxSecretKeyFileBytes);
  if (!text.ok()) return text.err();
  auto key = parseSecretKeyFile(text.value());
  if (!key.ok()) return errorf("%s: %v", path, key.err());
  return key;
}

std::string secretKeyFile(const secretKey& key, std::string_view comment) {
  // The explicit 6 keeps the two zero bytes; without it the string would end after "Ed".
  std::string bytes("Ed\0\0B2", 6);
  // These 48 bytes follow the first 6, so the id lands at 54, where kIdAt expects it.
  bytes.append(32 + 8 + 8, '\0');
  bytes.append(key.Id.begin(), key.Id.end());
  bytes.append(key.Seed.begin(), key.Seed.end());
  bytes.append(key.Public.begin(), key.Public.end());
  bytes.append(32, '\0');
  return std::string(kComment) + " " + std::string(comment) + "\n" + base64Encoded(bytes) + "\n";
}

}  // namespace kyp
