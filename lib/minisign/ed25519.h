#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace kyp {

// Ed25519 through OpenSSL's EVP interface.
using ed25519Seed = std::array<uint8_t, 32>;
using ed25519PublicKey = std::array<uint8_t, 32>;
using ed25519Signature = std::array<uint8_t, 64>;

struct ed25519Pair {
  ed25519Seed Seed{};
  ed25519PublicKey Public{};
};

// A new key pair from the system's random source.
result<ed25519Pair> generateEd25519();
// The public key that belongs to seed.
result<ed25519PublicKey> ed25519PublicOf(const ed25519Seed& seed);
result<ed25519Signature> ed25519Sign(const ed25519Seed& seed, std::string_view message);
bool ed25519Verify(const ed25519PublicKey& key, std::string_view message,
                   const ed25519Signature& signature);

}  // namespace kyp
