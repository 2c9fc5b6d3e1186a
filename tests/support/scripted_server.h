#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

namespace kyp::testing {

// What a server that speaks no protocol does with each connection it accepts:
// hold it open in silence, before reading a byte, until the server goes away
// (a TLS handshake that never completes); or read the client's first TLS
// record, its hello, and close (a peer that hangs up in the handshake). The
// hello is read whole first, so that the close is always an end of input:
// a close with unread bytes would reset the connection instead, sooner or
// later than the client's next read as the two processes happen to run.
enum class mute { Silent, HangUp };

// One answer of a scripted server: bytes written exactly as given (status line,
// headers and body) once Delay has passed, after which the connection is
// closed, or held open without another byte until the server goes away where
// Stall is set. Where TunnelTo names a port, the connection is instead joined
// to 127.0.0.1 at that port after the bytes, as a proxy joins a CONNECT, and
// what either side sends reaches the other until one of them closes.
struct scriptedReply {
  std::string Bytes;
  bool Stall = false;
  std::chrono::milliseconds Delay{0};
  int TunnelTo = 0;
  // Where given, written before Bytes and on its own, a moment ahead of them,
  // as a server sends an interim (1xx) answer before the real one.
  std::string Interim = "";
};

// A tiny HTTP/1.1 server on 127.0.0.1 for answers a real server won't give: a
// body cut short, a redirect without Location, a stall, a proxy's view of a
// request, a proxy's slow or refused tunnel. Every connection carries one request; the answer
// function gets the request's head (request line and headers, up to the blank line).
class scriptedServer {
 public:
  explicit scriptedServer(std::function<scriptedReply(const std::string& head)> answer);
  // A server that reads no request and never answers.
  explicit scriptedServer(mute conduct);
  ~scriptedServer();
  scriptedServer(const scriptedServer&) = delete;
  scriptedServer& operator=(const scriptedServer&) = delete;

  // "http://127.0.0.1:PORT"
  std::string url() const;
  int port() const { return port_; }
  // The heads of the requests received so far, in order.
  std::vector<std::string> requests() const;

 private:
  void start();
  void serve();
  void answerOne(unique_fd connection);
  bool waitUnlessStopped(std::chrono::milliseconds delay) const;
  void tunnel(unique_fd connection, int port);

  std::function<scriptedReply(const std::string&)> answer_;
  std::optional<mute> mute_;
  unique_fd listen_;
  unique_fd wakeRead_, wakeWrite_;
  int port_ = 0;
  std::vector<unique_fd> stalled_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
  std::vector<std::thread> tunnels_;
};

// A reply with status 200 and body, with a Content-Length.
scriptedReply okReply(const std::string& body);

// body in gzip form, compressed as far as it goes.
std::string gzipped(std::string_view body);
// body in zlib form (what HTTP calls the deflate encoding), compressed as far
// as it goes.
std::string zlibCompressed(std::string_view body);

}  // namespace kyp::testing
