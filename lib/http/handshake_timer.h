#pragma once

#include <chrono>
#include <optional>

namespace kyp {

// The time limit of a TLS handshake: 10 s from the moment the peer that TLS
// is spoken with is reached (the server itself, or through a proxy's tunnel)
// until the request can be sent. A request without TLS has none.
class handshakeTimer {
 public:
  using clock = std::chrono::steady_clock;

  explicit handshakeTimer(bool tls = false) : tls_(tls) {}

  // Whether the moment the peer is reached is still to be noted.
  bool waitingForPeer() const { return tls_ && !start_; }
  // Starts the limit at now; only the first call counts.
  void peerReached(clock::time_point now);
  // Whether the limit has passed at now with the handshake not yet done.
  bool overdue(clock::time_point now, bool handshakeDone) const;

 private:
  bool tls_;
  std::optional<clock::time_point> start_;
};

}  // namespace kyp
