/*
 * Serves canned answers on a loopback port from a thread of its own. serve accepts connections and
 * answerOne handles them one after another on that thread: it reads the head, records it, asks
 * answer_ for the reply and writes it. Connections to be held open move to stalled_, and a tunnel
 * gets its own thread so that serve can go on accepting. The destructor writes one byte to the
 * wake pipe, which is never read, so every poll that watches it ends.
 */
#include "support/scripted_server.h"

#include <csignal>
#include <stdexcept>

#include <fcntl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include "base/write_all.h"
#include "support/read_until.h"

namespace kyp::testing {
namespace {

// The request head, read until the blank line; "" where the peer gives up first.
std::string readHead(int fd) {
  std::string head;
  const auto complete = [](const std::string& got) {
    return got.find("\r\n\r\n") != std::string::npos;
  };
  if (!readUntil(fd, head, complete, std::chrono::steady_clock::now() + std::chrono::seconds(5))) {
    return "";
  }
  // Bytes after the blank line that came in the same read are cut off.
  return head.substr(0, head.find("\r\n\r\n") + 4);
}

unique_fd connectLoopback(int port) {
  unique_fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd.valid() && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  return unique_fd();
}

// Moves what one side has sent to the other; false once it is closed.
bool pass(int from, int to) {
  char buf[16384];
  const ssize_t n = ::read(from, buf, sizeof buf);
  if (n <= 0) return false;
  // writeAll gives an error that tests true on failure, hence the negation.
  return !writeAll(to, std::string_view(buf, static_cast<size_t>(n)));
}

// Reads the first TLS record that the peer sends, whole (its 5-byte header
// gives the length), or as much of it as comes before the peer stops.
void readTlsRecord(int fd) {
  std::string record;
  const auto complete = [](const std::string& got) {
    if (got.size() < 5) return false;
    // The length is big-endian: bytes 2 and 0 give 512, so the record is whole at 517 bytes.
    const size_t length =
        static_cast<unsigned char>(got[3]) * 256u + static_cast<unsigned char>(got[4]);
    return got.size() >= 5 + length;
  };
  (void)readUntil(fd, record, complete, std::chrono::steady_clock::now() + std::chrono::seconds(5));
}

}  // namespace

scriptedReply okReply(const std::string& body) {
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body,
          false};
}

namespace {

// body compressed as far as it goes, in the wrapping that windowBits asks
// zlib for.
std::string compressed(std::string_view body, int windowBits) {
  z_stream z{};
  if (::deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("compressed: deflateInit2 failed");
  // Room for deflateBound's worst case lets a single Z_FINISH call reach Z_STREAM_END; the string
  // is then cut to total_out.
  std::string out(::deflateBound(&z, body.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = ::deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  ::deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("compressed: deflate failed");
  return out;
}

}  // namespace

std::string gzipped(std::string_view body) {
  // 15 asks for a 32 KB window in a zlib wrapper; adding 16 makes it a gzip wrapper.
  return compressed(body, 15 + 16);
}

std::string zlibCompressed(std::string_view body) {
  return compressed(body, 15);
}

scriptedServer::scriptedServer(std::function<scriptedReply(const std::string&)> answer)
    : answer_(std::move(answer)) {
  start();
}

scriptedServer::scriptedServer(mute conduct) : mute_(conduct) {
  start();
}

void scriptedServer::start() {
  listen_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  // The port stays 0, so the system picks a free one, which getsockname then reads back.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int wake[2];
  if (!listen_.valid() || ::bind(listen_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listen_.get(), 16) != 0 ||
      ::getsockname(listen_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::pipe2(wake, O_CLOEXEC) != 0) {
    throw std::runtime_error("scripted server: cannot listen");
  }
  wakeRead_.reset(wake[0]);
  wakeWrite_.reset(wake[1]);
  port_ = ntohs(a.sin_port);
  // Started last, because serve uses the listening socket and the wake pipe at once.
  thread_ = std::thread([this] { serve(); });
}

scriptedServer::~scriptedServer() {
  (void)writeAll(wakeWrite_.get(), "x");
  // Only serve's thread adds to tunnels_, so it must have ended before the vector is walked.
  thread_.join();
  for (std::thread& t : tunnels_) t.join();
}

std::string scriptedServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> scriptedServer::requests() const {
  // The server thread may be adding a head meanwhile, so the caller gets a copy made under the
  // lock.
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void scriptedServer::serve() {
  // A client that hangs up early makes a write fail with EPIPE, not end the
  // test program; the signal stays with this thread and goes with it.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  for (;;) {
    pollfd p[2] = {{listen_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    // The wake pipe is checked first, so a waiting connection isn't accepted once the server is to
    // stop.
    if (p[1].revents) return;
    unique_fd connection(::accept4(listen_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.valid()) answerOne(std::move(connection));
  }
}

void scriptedServer::answerOne(unique_fd connection) {
  if (mute_ == mute::Silent) {
    stalled_.push_back(std::move(connection));
    return;
  }
  if (mute_ == mute::HangUp) {
    readTlsRecord(connection.get());
    return;
  }
  const std::string head = readHead(connection.get());
  // An empty head, from a peer that closed or sent no blank line within 5 s, is neither recorded
  // nor answered.
  if (head.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(head);
  }
  // Called on the server thread and outside the lock, so the function may itself call requests().
  const scriptedReply reply = answer_(head);
  if (!waitUnlessStopped(reply.Delay)) return;
  if (!reply.Interim.empty()) {
    (void)writeAll(connection.get(), reply.Interim);
    // The pause makes it likely that the client gets the interim answer in a read of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  (void)writeAll(connection.get(), reply.Bytes);
  if (reply.TunnelTo != 0) {
    tunnels_.emplace_back([this, fd = std::move(connection), port = reply.TunnelTo]() mutable {
      tunnel(std::move(fd), port);
    });
    return;
  }
  if (reply.Stall) {
    stalled_.push_back(std::move(connection));
    return;
  }
  ::shutdown(connection.get(), SHUT_WR);
}

// The wake pipe stays readable once the server is told to go: every wait
// and every tunnel sees it.
bool scriptedServer::waitUnlessStopped(std::chrono::milliseconds delay) const {
  if (delay.count() <= 0) return true;
  pollfd p = {wakeRead_.get(), POLLIN, 0};
  // Only a poll that times out, with result 0, means that the delay has passed; a wake gives 1 and
  // so false.
  return ::poll(&p, 1, static_cast<int>(delay.count())) == 0;
}

void scriptedServer::tunnel(unique_fd connection, int port) {
  const unique_fd target = connectLoopback(port);
  const int fd = connection.get();
  // With no target the loop is skipped, and the client just sees its connection closed.
  for (bool open = target.valid(); open;) {
    pollfd p[3] = {{fd, POLLIN, 0}, {target.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) continue;
    if (p[2].revents) break;
    if (p[0].revents) open = pass(fd, target.get());
    if (open && p[1].revents) open = pass(target.get(), fd);
  }
}

}  // namespace kyp::testing
