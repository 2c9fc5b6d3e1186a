/*
 * Makes Ed25519 key pairs, derives public halves, signs and verifies by handing raw key bytes to
 * OpenSSL. Each call builds its own key and context objects and shares nothing with other calls.
 * Key making and signing report failure as an error, while verification turns every failure into
 * false.
 */
#include "minisign/ed25519.h"

#include <memory>

#include <openssl/evp.h>

namespace kyp {
namespace {

// With these deleters unique_ptr frees the OpenSSL objects on each return path, the early error
// ones included.
struct pkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct mdContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using pkeyOwner = std::unique_ptr<EVP_PKEY, pkeyFree>;
using mdContextOwner = std::unique_ptr<EVP_MD_CTX, mdContextFree>;

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The result is null where OpenSSL cannot build the key, so callers test it before use.
pkeyOwner privateKey(const ed25519Seed& seed) {
  return pkeyOwner(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
}

error libcryptoFailed(const char* what) {
  return error(std::string("ed25519: ") + what + " failed in libcrypto");
}

}  // namespace

result<ed25519Pair> generateEd25519() {
  pkeyOwner key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return libcryptoFailed("key generation");
  ed25519Pair pair;
  size_t seedLength = pair.Seed.size();
  size_t publicLength = pair.Public.size();
  // The lengths go in as buffer sizes and come out as bytes written, so comparing them afterwards
  // shows that both arrays were filled.
  if (EVP_PKEY_get_raw_private_key(key.get(), pair.Seed.data(), &seedLength) != 1 ||
      EVP_PKEY_get_raw_public_key(key.get(), pair.Public.data(), &publicLength) != 1 ||
      seedLength != pair.Seed.size() || publicLength != pair.Public.size()) {
    return libcryptoFailed("key export");
  }
  return pair;
}

result<ed25519PublicKey> ed25519PublicOf(const ed25519Seed& seed) {
  const pkeyOwner key = privateKey(seed);
  ed25519PublicKey out{};
  size_t length = out.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), out.data(), &length) != 1 ||
      length != out.size()) {
    return libcryptoFailed("public key derivation");
  }
  return out;
}

result<ed25519Signature> ed25519Sign(const ed25519Seed& seed, std::string_view message) {
  const pkeyOwner key = privateKey(seed);
  const mdContextOwner ctx(EVP_MD_CTX_new());
  ed25519Signature out{};
  size_t length = out.size();
  // No digest is named because Ed25519 does its own hashing, and for the same reason the message
  // goes in whole, in one EVP_DigestSign call. The null tests come first so that OpenSSL gets no
  // missing key or context.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), out.data(), &length, bytes(message), message.size()) != 1 ||
      length != out.size()) {
    return libcryptoFailed("signing");
  }
  return out;
}

bool ed25519Verify(const ed25519PublicKey& key, std::string_view message,
                   const ed25519Signature& signature) {
  const pkeyOwner pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  const mdContextOwner ctx(EVP_MD_CTX_new());
  // OpenSSL may answer with a negative number for an error, which a plain truth test would take
  // for success; only 1 means a good signature.
  return pkey && ctx &&
         EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), bytes(message),
                          message.size()) == 1;
}

}  // namespace kyp
