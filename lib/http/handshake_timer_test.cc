#include "http/handshake_timer.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A TLS handshake may take 10 s from the moment the peer is reached, and not
// a moment longer; the clock is the caller's, so no test waits for it.
TEST(HandshakeTimer, TheLimitIsTenSecondsFromThePeer) {
  const handshakeTimer::clock::time_point t0{seconds(1000)};
  struct {
    const char* name;
    handshakeTimer::clock::duration after;
    bool done;
    bool overdue;
  } cases[] = {
      {"at once", {}, false, false},
      {"just before 10 s", seconds(10) - milliseconds(1), false, false},
      {"at 10 s", seconds(10), false, false},
      {"just after 10 s", seconds(10) + milliseconds(1), false, true},
      {"long after", seconds(15), false, true},
      {"done, long after", seconds(15), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handshakeTimer timer(true);
    EXPECT_TRUE(timer.waitingForPeer());
    timer.peerReached(t0);
    EXPECT_FALSE(timer.waitingForPeer());
    EXPECT_EQ(timer.overdue(t0 + c.after, c.done), c.overdue);
  }
}

// The first moment the peer is reached counts; before it, and without TLS,
// nothing is overdue.
TEST(HandshakeTimer, StartsOnceAndOnlyForTls) {
  const handshakeTimer::clock::time_point t0{seconds(1000)};
  handshakeTimer tls(true);
  EXPECT_FALSE(tls.overdue(t0 + seconds(60), false));
  tls.peerReached(t0);
  tls.peerReached(t0 + seconds(5));
  EXPECT_TRUE(tls.overdue(t0 + seconds(11), false));

  handshakeTimer plain;
  EXPECT_FALSE(plain.waitingForPeer());
  plain.peerReached(t0);
  EXPECT_FALSE(plain.overdue(t0 + seconds(60), false));
}

}  // namespace
}  // namespace kyp
