#pragma once

#include <string>

#include "base/error.h"

namespace kyp {

// Which proxy a request goes through, decided by us rather than by libcurl:
// HTTPS_PROXY for https, HTTP_PROXY for http, NO_PROXY for the hosts reached
// directly, each also in lower case (the upper-case name wins where both are
// set). ALL_PROXY and the like count for nothing.
struct proxySettings {
  std::string HttpProxy;
  std::string HttpsProxy;
  std::string NoProxy;

  static proxySettings fromEnvironment();

  // The proxy address for a request to host:port by scheme, "" for a direct
  // connection. localhost and loopback addresses are always reached directly.
  // A proxy given without a scheme is taken as http://.
  std::string proxyFor(const std::string& scheme, const std::string& host, int port) const;
};

// The scheme of proxy, an address as proxyFor gives it, in lower case: "" for
// no proxy. Fails as `proxy "<proxy>": <cause>` where libcurl could not use
// the address, the proxy shown without its user information (a user name is
// as much a credential as a password), so that neither ever reaches a line.
result<std::string> proxyScheme(const std::string& proxy);

}  // namespace kyp
