#include "http/handshake_timer.h"

namespace kyp {
namespace {

constexpr auto kHandshakeLimit = std::chrono::seconds(10);

}  // namespace

void handshakeTimer::peerReached(clock::time_point now) {
  if (waitingForPeer()) start_ = now;
}

bool handshakeTimer::overdue(clock::time_point now, bool handshakeDone) const {
  return start_ && !handshakeDone && now - *start_ > kHandshakeLimit;
}

}  // namespace kyp
