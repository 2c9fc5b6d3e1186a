/*
 * Sorts a signature by its expiry in unsigned seconds, with a clock before 1970 counted as 0.
 */
#include "minisign/expiry.h"

namespace kyp {

expiryState expiryAt(uint64_t expires, int64_t now) {
  const uint64_t at = now > 0 ? static_cast<uint64_t>(now) : 0;
  constexpr uint64_t kGrace = kExpiryGraceSeconds;
  constexpr uint64_t kSoon = kExpiresSoonSeconds;
  // Taking the grace from now, not adding it to expires, keeps a huge expiry from wrapping.
  if (at > kGrace && at - kGrace > expires) return expiryState::expired;
  if (expires <= at + kSoon) return expiryState::expiresSoon;
  return expiryState::valid;
}

}  // namespace kyp
