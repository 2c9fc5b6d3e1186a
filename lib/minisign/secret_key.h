#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "minisign/ed25519.h"
#include "minisign/key_id.h"
#include "minisign/public_key.h"

namespace kyp {

// A signer's secret key. Its file is two lines, "untrusted comment: <text>"
// and the base64 of
//   "Ed" ‖ kdf algorithm (2) ‖ "B2" ‖ kdf salt (32) ‖ kdf limits (8 + 8)
//   ‖ key id (8) ‖ Ed25519 seed (32) ‖ Ed25519 public key (32) ‖ checksum (32)
// Only unencrypted keys are written and read: their kdf algorithm, salt and
// limits are zero bytes. A key encrypted with a password (kdf "Sc", scrypt)
// is refused, since no scrypt is built in; such a key can be written out
// again unencrypted with the tool that made it.
//
// The checksum field is written as zeros, as unencrypted keys carry it (the
// checksum, a BLAKE2b-256, guards the decryption of encrypted keys, and
// OpenSSL 3.0 offers BLAKE2b at 512 bits only). What it would guard is
// checked on read instead: the public half must be the one that the seed
// gives.
struct secretKey {
  keyId Id{};
  ed25519Seed Seed{};
  ed25519PublicKey Public{};
};

inline constexpr size_t kMaxSecretKeyFileBytes = 4096;

// A new key pair with a random id.
result<secretKey> generateSecretKey();
publicKey publicKeyOf(const secretKey& key);

// Errors read "secret key: <what is wrong>".
result<secretKey> parseSecretKeyFile(std::string_view text);
// The file at path, read with a bound; errors as readSmallFile's or
// "<path>: secret key: <what is wrong>".
result<secretKey> readSecretKeyFile(const std::string& path);
std::string secretKeyFile(const secretKey& key, std::string_view comment);

}  // namespace kyp
