#pragma once

#include <memory>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace kyp::testing {

struct nginxOptions {
  // HTTPS with HTTP/2 and a fresh self-signed certificate for 127.0.0.1 and
  // localhost (certFile()); plain HTTP/1.1 where false.
  bool Tls = false;
  // Extra directives placed inside the server block, such as
  // "location = /old { return 301 /new; }".
  std::string Locations;
};

// A real nginx serving root on 127.0.0.1 at a free port, with gzip on for JSON
// and text. Its configuration, logs and temporary files live in a temporary
// directory; it is stopped when the object goes away. Throws
// std::runtime_error where nginx does not come up.
class nginxServer {
 public:
  explicit nginxServer(const std::string& root, const nginxOptions& options = {});
  ~nginxServer();
  nginxServer(const nginxServer&) = delete;
  nginxServer& operator=(const nginxServer&) = delete;

  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a trailing slash.
  std::string url() const;
  int port() const { return port_; }
  // One line per answered request, as
  // "HTTP/2.0 GET /releases/a.json 200 [gzip] kyp-update/0.1.0".
  std::string accessLog() const;
  // The access log once it holds at least lines lines. nginx writes a
  // request's line just after its answer has gone out, so a client that has
  // the answer may look before the line is there: a test waits for the lines
  // of the requests it made. After 10 s, whatever the log holds.
  std::string accessLogOfLines(size_t lines) const;
  // The certificate in PEM form, fit for SSL_CERT_FILE; "" without TLS.
  std::string certFile() const;

 private:
  tempDir dir_;
  bool tls_;
  int port_ = 0;
  std::unique_ptr<childProcess> process_;
};

// A port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// Waits until something accepts connections on 127.0.0.1:port; false after the limit.
bool waitForListener(int port, int limitMs = 10000);

}  // namespace kyp::testing
