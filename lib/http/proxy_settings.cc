/*
 * Decides from environment variables whether a request goes through a proxy, and checks that the
 * proxy's address is usable. fromEnvironment takes a snapshot of the variables; proxyFor then
 * picks the proxy by scheme and walks the NO_PROXY list, where one matching entry is enough for a
 * direct connection. The address it returns is meant for proxyScheme, which parses it with
 * libcurl's own URL parser and gives back the scheme or an error without the user information.
 * Both take "" to mean no proxy.
 */
#include "http/proxy_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <arpa/inet.h>
#include <curl/curl.h>

#include "base/format.h"
#include "base/text.h"
#include "http/http_address.h"

namespace kyp {
namespace {

std::string environment(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as not set, so an empty upper-case one lets the lower-case
    // one through.
    if (value && *value) return value;
  }
  return "";
}

std::string lowerCase(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char may hold.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An IPv4 or IPv6 literal as bytes; empty where text is neither.
std::string ipBytes(const std::string& text) {
  // Sixteen bytes hold either kind. The length of the result, 4 or 16, tells callers which it was.
  unsigned char buf[16];
  if (::inet_pton(AF_INET, text.c_str(), buf) == 1) return std::string(buf, buf + 4);
  if (::inet_pton(AF_INET6, text.c_str(), buf) == 1) return std::string(buf, buf + 16);
  return "";
}

bool isLoopback(const std::string& host) {
  if (lowerCase(host) == "localhost") return true;
  const std::string ip = ipBytes(host);
  if (ip.size() == 4) return ip[0] == 127;
  // Fifteen zero bytes and a one are ::1. A host name gave an empty string above and so compares
  // unequal.
  return ip == std::string(15, '\0') + '\1';
}

// Whether ip lies in the network written as "address/bits".
bool inNetwork(const std::string& ip, std::string_view cidr) {
  // The caller has made sure that there is a slash.
  const size_t slash = cidr.find('/');
  const std::string net = ipBytes(std::string(cidr.substr(0, slash)));
  const int bits = std::atoi(std::string(cidr.substr(slash + 1)).c_str());
  // Different lengths mean different families, which never match. The upper limit on bits keeps
  // the index below inside both strings.
  if (net.empty() || net.size() != ip.size() || bits < 0 || bits > int(net.size()) * 8)
    return false;
  for (int i = 0; i < bits; ++i) {
    const int mask = 0x80 >> (i % 8);
    if ((ip[i / 8] & mask) != (net[i / 8] & mask)) return false;
  }
  return true;
}

// Splits "name:port" and "[v6]:port" entries; port "" where none is given.
void splitEntry(std::string_view entry, std::string& name, std::string& port) {
  if (!entry.empty() && entry.front() == '[') {
    const size_t close = entry.find(']');
    name = std::string(entry.substr(1, close - 1));
    // In "[::1]:8080" the bracket closes at 4, so the port starts at 6, past the colon; in "[::1]"
    // that lies beyond the end and the port stays empty.
    port = close + 2 < entry.size() ? std::string(entry.substr(close + 2)) : "";
    return;
  }
  const size_t colon = entry.find(':');
  // An IPv6 literal without brackets has several colons and no port.
  if (colon == std::string_view::npos || entry.find(':', colon + 1) != std::string_view::npos) {
    name = std::string(entry);
    port.clear();
    return;
  }
  name = std::string(entry.substr(0, colon));
  port = std::string(entry.substr(colon + 1));
}

// Expects entry and host in lower case already, as the comparisons are exact.
bool matchesEntry(std::string_view entry, const std::string& host, int port) {
  if (entry == "*") return true;
  const std::string ip = ipBytes(host);
  // A host given by name is not resolved, so it never matches a network.
  if (entry.find('/') != std::string_view::npos) return !ip.empty() && inNetwork(ip, entry);
  std::string name, entryPort;
  splitEntry(entry, name, entryPort);
  // An entry without a port covers all ports of the host.
  if (!entryPort.empty() && entryPort != std::to_string(port)) return false;
  // Compared as bytes, so that two spellings of one address match, such as ::1 and
  // 0:0:0:0:0:0:0:1.
  if (!ip.empty()) return ipBytes(name) == ip;
  // "*.example.com" becomes ".example.com", which matches a.example.com but not example.com
  // itself.
  if (name.starts_with("*.")) name.erase(0, 1);
  if (name.starts_with(".")) return host.ends_with(name);
  // "example.com" covers its subdomains too.
  return host == name || host.ends_with("." + name);
}

// The schemes of the proxies libcurl speaks to.
bool knownProxyScheme(std::string_view scheme) {
  for (const char* known : {"http", "https", "socks", "socks4", "socks4a", "socks5", "socks5h"}) {
    if (scheme == known) return true;
  }
  return false;
}

}  // namespace

proxySettings proxySettings::fromEnvironment() {
  return {environment("HTTP_PROXY", "http_proxy"), environment("HTTPS_PROXY", "https_proxy"),
          environment("NO_PROXY", "no_proxy")};
}

std::string proxySettings::proxyFor(const std::string& scheme, const std::string& host,
                                    int port) const {
  // Any scheme other than https gets the proxy for http.
  const std::string& proxy = scheme == "https" ? HttpsProxy : HttpProxy;
  if (proxy.empty() || isLoopback(host)) return "";
  const std::string lowerHost = lowerCase(host);
  // Kept in a variable because the entries below are views into it.
  const std::string list = lowerCase(NoProxy);
  // For "a,b" start goes 0, 2, 4 and the loop ends at 4. Setting comma to the size at the last
  // entry is what carries start past the end.
  for (size_t start = 0; start <= list.size();) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string_view entry =
        trimAsciiSpace(std::string_view(list).substr(start, comma - start));
    if (!entry.empty() && matchesEntry(entry, lowerHost, port)) return "";
    start = comma + 1;
  }
  return proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
}

// Read here as libcurl reads it, so that libcurl never refuses the address
// itself: its words would quote the whole address, credentials and all.
result<std::string> proxyScheme(const std::string& proxy) {
  if (proxy.empty()) return std::string();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  // The first flag lets an unknown scheme through the parser, so that the check below can name it
  // in its own error; the second accepts an address without a scheme.
  const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(),
                                    CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
  if (rc != CURLUE_OK)
    return errorf("proxy %q: %s", withoutUserInfo(proxy),
                  lowerOrdinaryFirstWord(curl_url_strerror(rc)));
  char* text = nullptr;
  curl_url_get(url.get(), CURLUPART_SCHEME, &text, 0);
  // Where no scheme could be read, text is still null and the empty scheme is refused below.
  const std::string scheme = lowerCase(text ? text : "");
  curl_free(text);
  if (!knownProxyScheme(scheme))
    return errorf("proxy %q: unsupported scheme %q", withoutUserInfo(proxy), scheme);
  return scheme;
}

}  // namespace kyp
