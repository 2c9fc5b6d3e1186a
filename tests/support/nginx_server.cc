/*
 * Runs nginx as a child process on a loopback port, from a configuration generated into the
 * fixture's own directory. The constructor makes a certificate if TLS is asked for, then picks a
 * port, writes the configuration and starts nginx, going round again with a new port until one
 * start is confirmed. The waits poll every 10 ms, and the log accessors read the file that nginx
 * writes.
 */
#include "support/nginx_server.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/unique_fd.h"

namespace kyp::testing {
namespace {

// Port 0 leaves the choice of a port to the kernel when the address is bound.
sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

void makeCertificate(const tempDir& dir) {
  const processResult r =
      runProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                  "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                  "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
                  dir / "key.pem", "-out", dir / "cert.pem"});
  if (r.status != 0) throw std::runtime_error("openssl req failed: " + r.err);
}

std::string config(const tempDir& dir, const std::string& root, int port, const nginxOptions& o) {
  // The same port speaks either TLS with HTTP/2 or plain HTTP, never both.
  const std::string listen =
      "listen 127.0.0.1:" + std::to_string(port) + (o.Tls ? " ssl http2;\n" : ";\n");
  // The / that joins paths binds tighter than +, so each path is complete before the text around
  // it is added.
  const std::string tls = o.Tls ? "ssl_certificate " + dir / "cert.pem" + ";\n" +
                                      "ssl_certificate_key " + dir / "key.pem" + ";\n"
                                : "";
  // A single process in the foreground, so that the fixture owns it; every
  // path nginx would write to points into the temporary directory.
  return "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         "pid " +
         dir / "nginx.pid" + ";\nerror_log " + dir / "error.log" + " warn;\n" +
         "events { worker_connections 256; }\n"
         "http {\n"
         "log_format kyp '$server_protocol $request_method $request_uri $status "
         "[$sent_http_content_encoding] $http_user_agent';\n"
         "access_log " +
         dir / "access.log" +
         " kyp;\n"
         "client_body_temp_path " +
         dir / "body" + ";\n" + "proxy_temp_path " + dir / "proxy" + ";\n" + "fastcgi_temp_path " +
         dir / "fastcgi" + ";\n" + "uwsgi_temp_path " + dir / "uwsgi" + ";\n" + "scgi_temp_path " +
         dir / "scgi" + ";\n" +
         "types { application/json json; text/plain txt; text/html html; }\n"
         "default_type application/octet-stream;\n"
         "gzip on;\ngzip_min_length 1;\ngzip_types application/json text/plain;\n"
         "server {\n" +
         listen + tls + "root " + root + ";\n" + o.Locations + "\n}\n}\n";
}

// Gives up after 200 looks, about 2 s of sleeping.
bool waitForFile(const std::string& path) {
  for (int waited = 0; waited < 2000; waited += 10) {
    if (::access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

int freeLoopbackPort() {
  const unique_fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // bind takes port 0 from this address, and getsockname then overwrites it with the port the
  // kernel chose. The probe closes on return, which frees the port for the caller but reserves
  // nothing.
  sockaddr_in a = loopback(0);
  socklen_t len = sizeof a;
  if (!probe.valid() || ::bind(probe.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    throw std::runtime_error("no free port");
  }
  return ntohs(a.sin_port);
}

bool waitForListener(int port, int limitMs) {
  for (int waited = 0; waited < limitMs; waited += 10) {
    // Each try needs a fresh socket, because the state of one whose connect failed is unspecified.
    // The limit counts only the sleeps, not the time spent in connect.
    const unique_fd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in a = loopback(port);
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The certificate has to exist before the first start, as the configuration names its files; later
// attempts reuse it.
nginxServer::nginxServer(const std::string& root, const nginxOptions& options) : tls_(options.Tls) {
  if (tls_) makeCertificate(dir_);
  // Another process may take the port between the probe and nginx's bind: try a few.
  for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
    port_ = freeLoopbackPort();
    // Rewritten on each attempt, since the port is part of it. The old pid file goes too, or one
    // left by an earlier attempt would pass for a sign that this nginx is up.
    writeFile(dir_ / "nginx.conf", config(dir_, root, port_, options));
    ::unlink((dir_ / "nginx.pid").c_str());
    // Held locally until both waits succeed; after a failed attempt p is destroyed at the end of
    // the loop body and process_ stays null, which keeps the loop going.
    auto p = std::make_unique<childProcess>(std::vector<std::string>{
        "/usr/sbin/nginx", "-p", dir_.path(), "-e", dir_ / "error.log", "-c", dir_ / "nginx.conf"});
    // The pid file appears only once nginx holds its listening socket, so a
    // listener found without it belongs to someone else.
    if (waitForListener(port_) && waitForFile(dir_ / "nginx.pid")) process_ = std::move(p);
  }
  // The error log is read here, while dir_ still exists, because a throwing constructor destroys
  // its members.
  if (!process_) throw std::runtime_error("nginx did not start: " + slurp(dir_ / "error.log"));
}

// Members are destroyed in reverse order of declaration, so process_ goes before dir_, which holds
// the files nginx has in use.
nginxServer::~nginxServer() = default;

std::string nginxServer::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string nginxServer::accessLog() const {
  return slurp(dir_ / "access.log");
}

std::string nginxServer::accessLogOfLines(size_t lines) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::string log = accessLog();
    // Counting newlines leaves out a last line that is only partly written. The clock is checked
    // after the read, so even a late call returns a log just read.
    if (static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) >= lines ||
        std::chrono::steady_clock::now() >= end) {
      return log;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string nginxServer::certFile() const {
  return tls_ ? dir_ / "cert.pem" : "";
}

}  // namespace kyp::testing
