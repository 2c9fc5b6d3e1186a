#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "http/byte_source.h"
#include "http/http_address.h"

namespace kyp {

class httpBody;

// GET requests over one libcurl handle that lives for the whole run, so that a
// later request may reuse an open connection. Redirects (301, 302, 303, 307 and
// 308 with a Location) are followed here, each with a GET, at most 10 requests
// in all; only http and https are ever spoken; TLS is verified against the
// system's roots or SSL_CERT_FILE / SSL_CERT_DIR; proxies come from
// proxySettings; HTTP/2 is offered over TLS; a gzip body is asked for and
// undone. 30 s are allowed to resolve and connect, 10 s for the TLS handshake
// from the moment the connection stood (through a proxy's tunnel, from the
// moment the tunnel stood), and nothing else is timed; libcurl counts the
// handshake into its 30 s too, so a connection that took 25 s leaves the
// handshake 5. Creating one costs nothing until the first request. The client
// must outlive its bodies.
class httpClient {
 public:
  httpClient();
  ~httpClient();
  httpClient(const httpClient&) = delete;
  httpClient& operator=(const httpClient&) = delete;

  // Sends a GET for address and waits for the final answer's status and
  // headers; its body is then read through the result. One body at a time:
  // a new request abandons the body of the previous one, which from then on
  // fails every read.
  // Errors read `Get "<address>": <cause>` or `parse "<address>": <cause>`,
  // the address as it prints itself; a proxy's refusal of the tunnel
  // is the cause "proxy refused the tunnel: HTTP <status>", and a proxy
  // address that can't be used the cause of proxyScheme.
  result<httpBody> get(const httpAddress& address);

  struct transfer;

 private:
  std::unique_ptr<transfer> transfer_;
};

// The body of an answer, pulled piece by piece as it arrives; the rest of it is
// abandoned when the object goes away. A gzip body comes out undone, in pieces
// of bounded size however far it expands. A body that ends short of its
// announced length, or inside its compressed data, fails with "unexpected
// EOF"; a compression other than gzip with `unsupported content encoding
// "<name>"`; a body that a later request abandoned with "body abandoned for a
// later request"; other read errors give the transport's or the decoder's
// cause alone.
class httpBody : public byteSource {
 public:
  httpBody(httpBody&& other) noexcept;
  httpBody& operator=(httpBody&&) = delete;
  ~httpBody() override;

  // The status code of the final answer.
  int status() const { return status_; }
  result<std::string_view> next() override;

 private:
  friend class httpClient;
  httpBody(httpClient::transfer* t, uint64_t request, int status)
      : transfer_(t), request_(request), status_(status) {}
  // Whether the transfer still carries this body.
  bool live() const;

  httpClient::transfer* transfer_;
  uint64_t request_;  // the request whose answer this is
  int status_;
};

}  // namespace kyp
