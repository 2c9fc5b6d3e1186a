#pragma once

#include <cstdint>

namespace kyp {

// A signature stops a frozen index from being served forever by expiring.
// A bench whose clock is wrong must not be bricked by that, so a signature
// counts as expired only a day after its expiry: a clock up to a day fast
// still accepts an index signed to expire today.
inline constexpr int64_t kExpiryGraceSeconds = 24 * 60 * 60;
// Within this time of its expiry a signature is due to be made again.
inline constexpr int64_t kExpiresSoonSeconds = 14 * 24 * 60 * 60;

enum class expiryState { valid, expiresSoon, expired };

// The state at now (unix seconds) of a signature that expires at expires.
// Within the grace a signature counts as expiring soon.
expiryState expiryAt(uint64_t expires, int64_t now);

}  // namespace kyp
