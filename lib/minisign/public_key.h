#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "minisign/ed25519.h"
#include "minisign/key_id.h"

namespace kyp {

// A signer's public key: its id and its Ed25519 key. Written as a file, it
// is two lines:
//   untrusted comment: <text>
//   base64 of "Ed" ‖ key id ‖ 32-byte key
// and the second line alone is how a setting or a command line names it.
struct publicKey {
  keyId Id{};
  ed25519PublicKey Key{};
};

// The largest public key file read: a comment line and the key line.
inline constexpr size_t kMaxPublicKeyFileBytes = 4096;

// Errors read "public key: <what is wrong>".
result<publicKey> parsePublicKeyLine(std::string_view line);
result<publicKey> parsePublicKeyFile(std::string_view text);
// The file at path, read with a bound; errors as readSmallFile's or
// "<path>: public key: <what is wrong>".
result<publicKey> readPublicKeyFile(const std::string& path);

std::string publicKeyLine(const publicKey& key);
// The file's text: "untrusted comment: <comment>", the key line, each with
// its line feed.
std::string publicKeyFile(const publicKey& key, std::string_view comment);

}  // namespace kyp
