#include "sources/http_client.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <curl/curl.h>
#include <strings.h>

#include "base/build_config.h"
#include "base/format.h"
#include "base/system_error.h"
#include "sources/http_address.h"
#include "sources/proxy_settings.h"

namespace kyp {
namespace {

using steadyClock = std::chrono::steady_clock;

// Once this much of a body waits unread, libcurl is paused: a slow reader keeps
// memory flat however fast the server sends.
constexpr size_t kHighWater = size_t{128} << 10;
constexpr long kConnectLimitMs = 30000;
constexpr auto kHandshakeLimit = std::chrono::seconds(10);
constexpr int kMaxRequests = 10;

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void initCurl() {
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// libcurl's message with its timings dropped and a sentence's capital lowered:
// "Failed to connect to h port 1 after 0 ms: x" reads "failed to connect to h port 1: x".
std::string plainCause(std::string text) {
  for (size_t at = text.find(" after "); at != std::string::npos;
       at = text.find(" after ", at + 1)) {
    size_t end = at + 7;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end > at + 7 && text.compare(end, 3, " ms") == 0) {
      text.erase(at, end + 3 - at);
      break;
    }
  }
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      std::islower(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

}  // namespace

// The state of the one transfer in flight, shared by the client and the body
// that it hands out.
struct httpClient::transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool attached = false;

  // The answer in progress.
  long status = 0;
  std::string location;
  bool headersDone = false;
  bool done = false;
  CURLcode code = CURLE_OK;
  std::string failure;  // a cause of our own, in place of libcurl's
  bool https = false;
  steadyClock::time_point started;

  // Body bytes that arrived and wait for the reader, who has taken the first `taken`.
  std::string pending;
  size_t taken = 0;
  bool paused = false;
  bool discarding = false;
  char errors[CURL_ERROR_SIZE] = {};

  transfer();
  ~transfer();
  void start(const httpAddress& address, const std::string& proxy);
  void stop();
  template <class Ready>
  void drive(Ready ready);
  bool handshakeOverdue() const;
  std::string cause() const;

  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);
};

httpClient::transfer::transfer() {
  initCurl();
  multi = curl_multi_init();
  easy = curl_easy_init();
  static const std::string userAgent = std::string("kyp-update/") + kVersion;
  curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &transfer::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &transfer::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Redirects are ours to follow; libcurl must speak nothing but these two.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectLimitMs);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 128L * 1024);
  // The proxy is decided per request; libcurl must not consult the
  // environment itself, NO_PROXY included.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // libcurl ignores these variables by itself.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file)
    curl_easy_setopt(easy, CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
    curl_easy_setopt(easy, CURLOPT_CAPATH, dir);
}

httpClient::transfer::~transfer() {
  stop();
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
}

void httpClient::transfer::start(const httpAddress& address, const std::string& proxy) {
  stop();
  status = 0;
  location.clear();
  headersDone = done = false;
  code = CURLE_OK;
  failure.clear();
  errors[0] = '\0';
  https = address.Scheme == "https";
  curl_easy_setopt(easy, CURLOPT_URL, address.Text.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  started = steadyClock::now();
  curl_multi_add_handle(multi, easy);
  attached = true;
}

void httpClient::transfer::stop() {
  if (paused) {
    // Unpausing delivers what libcurl held back; it is not wanted any more.
    discarding = true;
    curl_easy_pause(easy, CURLPAUSE_CONT);
    discarding = false;
    paused = false;
  }
  if (attached) curl_multi_remove_handle(multi, easy);
  attached = false;
  pending.clear();
  taken = 0;
}

// Runs the transfer until ready() holds or it has ended.
template <class Ready>
void httpClient::transfer::drive(Ready ready) {
  for (;;) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
        done = true;
        code = m->data.result;
      }
    }
    if (ready() || done) return;
    if (handshakeOverdue()) {
      done = true;
      code = CURLE_OPERATION_TIMEDOUT;
      failure = "TLS handshake timeout";
      return;
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

// libcurl times connecting and the handshake as one; the handshake's own
// limit is kept here, from the moment the connection stood.
bool httpClient::transfer::handshakeOverdue() const {
  if (!https || headersDone) return false;
  curl_off_t connected = 0, handshaken = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
  curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &handshaken);
  if (connected == 0 || handshaken != 0) return false;
  return steadyClock::now() - started > std::chrono::microseconds(connected) + kHandshakeLimit;
}

std::string httpClient::transfer::cause() const {
  if (!failure.empty()) return failure;
  if (code == CURLE_PARTIAL_FILE) return "unexpected EOF";
  std::string text = errors[0] ? errors : curl_easy_strerror(code);
  long osErrno = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
  const size_t colon = text.rfind(": ");
  if (code == CURLE_COULDNT_CONNECT && osErrno != 0 && colon != std::string::npos)
    text = text.substr(0, colon + 2) + describeErrno(int(osErrno));
  return plainCause(text);
}

size_t httpClient::transfer::onHeader(char* data, size_t, size_t count, void* self) {
  auto* t = static_cast<transfer*>(self);
  const std::string_view line(data, count);
  if (line.starts_with("HTTP/")) {
    // A new answer begins: an interim 1xx one or the real one.
    const size_t space = line.find(' ');
    t->status = space == std::string_view::npos ? 0 : std::atol(data + space + 1);
    t->location.clear();
  } else if (trimmed(line).empty()) {
    if (t->status >= 200) t->headersDone = true;
  } else if (count > 9 && ::strncasecmp(data, "location:", 9) == 0) {
    t->location = std::string(trimmed(line.substr(9)));
  }
  return count;
}

size_t httpClient::transfer::onBody(char* data, size_t, size_t count, void* self) {
  auto* t = static_cast<transfer*>(self);
  if (t->discarding) return count;
  if (t->pending.size() >= kHighWater) {
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t->pending.append(data, count);
  return count;
}

httpClient::httpClient() = default;
httpClient::~httpClient() = default;

result<httpBody> httpClient::get(const std::string& address) {
  if (!transfer_) transfer_ = std::make_unique<transfer>();
  transfer& t = *transfer_;
  result<httpAddress> first = parseAddress(address);
  if (!first.ok()) return first.err();
  httpAddress current = first.value();
  std::string shown = address;
  const proxySettings proxies = proxySettings::fromEnvironment();
  for (int request = 1;; ++request) {
    t.start(current, proxies.proxyFor(current.Scheme, current.Host, current.Port));
    t.drive([&t] { return t.headersDone; });
    if (!t.headersDone && t.code != CURLE_OK) {
      const std::string cause = t.cause();
      t.stop();
      return errorf("Get %q: %s", shown, cause);
    }
    // A redirect without a Location is an answer like any other.
    if (!isRedirect(t.status) || t.location.empty()) return httpBody(&t, int(t.status));
    result<httpAddress> target = resolveAddress(current, t.location);
    t.stop();
    if (!target.ok()) return target.err();
    if (request == kMaxRequests)
      return errorf("Get %q: stopped after 10 redirects", target.value().Text);
    current = target.value();
    shown = current.Text;
  }
}

httpBody::httpBody(httpBody&& other) noexcept
    : transfer_(std::exchange(other.transfer_, nullptr)), status_(other.status_) {}

httpBody::~httpBody() {
  if (transfer_) transfer_->stop();
}

result<std::string_view> httpBody::next() {
  httpClient::transfer& t = *transfer_;
  if (t.taken < t.pending.size()) {
    const std::string_view piece = std::string_view(t.pending).substr(t.taken);
    t.taken = t.pending.size();
    return piece;
  }
  t.pending.clear();
  t.taken = 0;
  if (t.paused) {
    t.paused = false;
    curl_easy_pause(t.easy, CURLPAUSE_CONT);
  }
  if (t.pending.empty() && !t.done) t.drive([&t] { return !t.pending.empty(); });
  if (!t.pending.empty()) {
    t.taken = t.pending.size();
    return std::string_view(t.pending);
  }
  if (t.code == CURLE_OK) return std::string_view();
  return error(t.cause());
}

}  // namespace kyp
