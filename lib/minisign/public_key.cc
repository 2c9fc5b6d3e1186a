/*
 * Reads and writes a public key as 42 bytes in base64, alone or under a comment line. Reading goes
 * from path to text to key line to fields, each step checking its own layer before the next.
 * Writing appends the fields in the order that parsePublicKeyLine takes them, so a change to one
 * needs the same in the other.
 */
#include "minisign/public_key.h"

#include <algorithm>

#include "base/format.h"
#include "minisign/base64.h"
#include "minisign/small_file.h"
#include "minisign/text_lines.h"

namespace kyp {
namespace {

constexpr std::string_view kAlgorithm = "Ed";
constexpr std::string_view kComment = "untrusted comment:";
// Algorithm, id and key make 42 bytes, which puts the id at 2 and the key at 10.
constexpr size_t kKeyBytes = 2 + 8 + 32;

}  // namespace

result<publicKey> parsePublicKeyLine(std::string_view line) {
  const auto bytes = base64Decoded(line);
  if (!bytes) return error("public key: the key line is not base64");
  // The copies below read up to byte 42 unchecked, so the exact size must be settled first.
  if (bytes->size() != kKeyBytes) {
    return errorf("public key: %d bytes, not %d", bytes->size(), kKeyBytes);
  }
  if (!bytes->starts_with(kAlgorithm)) return error("public key: not an Ed25519 key");
  publicKey key;
  std::copy_n(bytes->begin() + 2, key.Id.size(), key.Id.begin());
  std::copy_n(bytes->begin() + 10, key.Key.size(), key.Key.begin());
  return key;
}

result<publicKey> parsePublicKeyFile(std::string_view text) {
  const auto lines = textLines(text, 2);
  if (!lines || lines->size() != 2) return error("public key: not two lines");
  if (!(*lines)[0].starts_with(kComment)) {
    return error("public key: the first line is no \"untrusted comment:\"");
  }
  return parsePublicKeyLine((*lines)[1]);
}

result<publicKey> readPublicKeyFile(const std::string& path) {
  auto text = readSmallFile(path, kMaxPublicKeyFileBytes);
  if (!text.ok()) return text.err();
  auto key = parsePublicKeyFile(text.value());
  // The parser knows no path, so it is put in front of the error here.
  if (!key.ok()) return errorf("%s: %v", path, key.err());
  return key;
}

std::string publicKeyLine(const publicKey& key) {
  std::string bytes(kAlgorithm);
  bytes.append(key.Id.begin(), key.Id.end());
  bytes.append(key.Key.begin(), key.Key.end());
  return base64Encoded(bytes);
}

std::string publicKeyFile(const publicKey& key, std::string_view comment) {
  // The comment must be a single line, or parsePublicKeyFile will refuse the text.
  return std::string(kComment) + " " + std::string(comment) + "\n" + publicKeyLine(key) + "\n";
}

}  // namespace kyp
