/*
 * One table drives proxyFor with settings, a scheme, a host and a port, and compares the answer
 * with the proxy wanted. The rows go from the choice by scheme, through hosts that are direct
 * without being listed, to the forms an exclusion may take: a name, a leading dot or star, a port,
 * an address or a network.
 */
#include "http/proxy_settings.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

TEST(ProxySettings, ChoosesBySchemeAndNoProxy) {
  struct {
    const char* name;
    // The strings are the http proxy, the https proxy and the comma-separated exclusions.
    proxySettings settings;
    const char* scheme;
    const char* host;
    int port;
    const char* want;
  } cases[] = {
      {"http by HTTP_PROXY",
       {"http://p:3128", "http://s:3128", ""},
       "http",
       "a.example",
       80,
       "http://p:3128"},
      {"https by HTTPS_PROXY",
       {"http://p:3128", "http://s:3128", ""},
       "https",
       "a.example",
       443,
       "http://s:3128"},
      {"none set", {"", "", ""}, "https", "a.example", 443, ""},
      {"no scheme means http", {"p:3128", "", ""}, "http", "a.example", 80, "http://p:3128"},
      {"localhost is direct", {"http://p", "", ""}, "http", "LocalHost", 80, ""},
      {"loopback v4 is direct", {"http://p", "", ""}, "http", "127.3.2.1", 80, ""},
      {"loopback v6 is direct", {"http://p", "", ""}, "http", "::1", 80, ""},
      {"everything", {"http://p", "", "*"}, "http", "a.example", 80, ""},
      {"the domain and below", {"http://p", "", "x, Example.com"}, "http", "a.example.com", 80, ""},
      {"the domain itself", {"http://p", "", "example.com"}, "http", "example.com", 80, ""},
      {"a look-alike is not below",
       {"http://p", "", "example.com"},
       "http",
       "badexample.com",
       80,
       "http://p"},
      {"a leading dot: below only",
       {"http://p", "", ".example.com"},
       "http",
       "example.com",
       80,
       "http://p"},
      {"a leading star dot", {"http://p", "", "*.example.com"}, "http", "a.example.com", 80, ""},
      {"with the right port", {"http://p", "", "a.example:8080"}, "http", "a.example", 8080, ""},
      {"with another port",
       {"http://p", "", "a.example:8080"},
       "http",
       "a.example",
       80,
       "http://p"},
      {"an address", {"http://p", "", "10.0.0.1"}, "http", "10.0.0.1", 80, ""},
      {"a network", {"http://p", "", "10.0.0.0/8"}, "http", "10.200.0.1", 80, ""},
      {"outside the network", {"http://p", "", "10.0.0.0/8"}, "http", "11.0.0.1", 80, "http://p"},
      {"a v6 network", {"http://p", "", "fd00::/8"}, "http", "fd12::1", 80, ""},
      {"a prefix that splits a byte",
       {"http://p", "", "172.16.0.0/12"},
       "http",
       "172.31.9.9",
       80,
       ""},
      {"just past a split byte",
       {"http://p", "", "172.16.0.0/12"},
       "http",
       "172.32.0.1",
       80,
       "http://p"},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ lets the loop go on, so the trace tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.settings.proxyFor(c.scheme, c.host, c.port), c.want);
  }
}

}  // namespace
}  // namespace kyp
