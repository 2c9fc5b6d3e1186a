#include "support/scripted_server.h"

#include <stdexcept>

#include <fcntl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace kyp::testing {
namespace {

// The request head, read until the blank line; "" where the peer gives up first.
std::string readHead(int fd) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return "";
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return "";
    head.append(buf, static_cast<size_t>(n));
  }
  return head.substr(0, head.find("\r\n\r\n") + 4);
}

void writeAll(int fd, const std::string& data) {
  for (size_t done = 0; done < data.size();) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int connectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Moves what one side has sent to the other; false once it is closed.
bool pass(int from, int to) {
  char buf[16384];
  const ssize_t n = ::read(from, buf, sizeof buf);
  if (n <= 0) return false;
  writeAll(to, std::string(buf, static_cast<size_t>(n)));
  return true;
}

}  // namespace

scriptedReply okReply(const std::string& body) {
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body,
          false};
}

std::string gzipped(std::string_view body) {
  z_stream z{};
  if (::deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzipped: deflateInit2 failed");
  std::string out(::deflateBound(&z, body.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = ::deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  ::deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzipped: deflate failed");
  return out;
}

scriptedServer::scriptedServer(std::function<scriptedReply(const std::string&)> answer)
    : answer_(std::move(answer)) {
  start();
}

scriptedServer::scriptedServer(mute conduct) : mute_(conduct) {
  start();
}

void scriptedServer::start() {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listen_, 16) != 0 ||
      ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("scripted server: cannot listen");
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

scriptedServer::~scriptedServer() {
  [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1);
  thread_.join();
  for (std::thread& t : tunnels_) t.join();
  for (int fd : stalled_) ::close(fd);
  ::close(listen_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string scriptedServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> scriptedServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void scriptedServer::serve() {
  for (;;) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return;
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) answerOne(fd);
  }
}

void scriptedServer::answerOne(int fd) {
  if (mute_ == mute::Silent) {
    stalled_.push_back(fd);
    return;
  }
  if (mute_ == mute::HangUp) {
    ::close(fd);
    return;
  }
  const std::string head = readHead(fd);
  if (head.empty()) {
    ::close(fd);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(head);
  }
  const scriptedReply reply = answer_(head);
  if (!waitUnlessStopped(reply.Delay)) {
    ::close(fd);
    return;
  }
  writeAll(fd, reply.Bytes);
  if (reply.TunnelTo != 0) {
    tunnels_.emplace_back([this, fd, port = reply.TunnelTo] { tunnel(fd, port); });
    return;
  }
  if (reply.Stall) {
    stalled_.push_back(fd);
    return;
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

// The wake pipe stays readable once the server is told to go: every wait
// and every tunnel sees it.
bool scriptedServer::waitUnlessStopped(std::chrono::milliseconds delay) const {
  if (delay.count() <= 0) return true;
  pollfd p = {wake_[0], POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(delay.count())) == 0;
}

void scriptedServer::tunnel(int fd, int port) {
  const int target = connectLoopback(port);
  for (bool open = target >= 0; open;) {
    pollfd p[3] = {{fd, POLLIN, 0}, {target, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) continue;
    if (p[2].revents) break;
    if (p[0].revents) open = pass(fd, target);
    if (open && p[1].revents) open = pass(target, fd);
  }
  if (target >= 0) ::close(target);
  ::close(fd);
}

}  // namespace kyp::testing
