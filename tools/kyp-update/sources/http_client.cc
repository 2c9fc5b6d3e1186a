#include "sources/http_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include <curl/curl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/text.h"
#include "build_config.h"
#include "sources/gzip_decoder.h"
#include "sources/http_address.h"
#include "sources/proxy_settings.h"

namespace kyp {
namespace {

using steadyClock = std::chrono::steady_clock;

// Once this much of a body waits unread, libcurl is asked to stop receiving
// until the reader has taken it all: a slow reader keeps memory flat however
// fast the server sends. libcurl decodes nothing itself (a compressed body is
// undone as the reader pulls it), so it never holds back more than one
// network read of its own.
constexpr size_t kHighWater = size_t{256} << 10;
// The most of a decompressed body that is handed out at once.
constexpr size_t kDecodedPiece = size_t{128} << 10;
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

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool startsIgnoringCase(std::string_view line, std::string_view prefix) {
  return line.size() > prefix.size() && sameIgnoringCase(line.substr(0, prefix.size()), prefix);
}

// Whether a connection stands on the socket: one that is still connecting has
// no peer yet.
bool connected(curl_socket_t fd) {
  sockaddr_storage peer;
  socklen_t size = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

// libcurl's message with its timings and trailing blanks dropped and a
// sentence's capital lowered: "Failed to connect to h port 1 after 0 ms: x"
// reads "failed to connect to h port 1: x".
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
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return lowerOrdinaryFirstWord(text);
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
  std::string encoding;  // its Content-Encoding
  bool headersDone = false;
  bool done = false;
  CURLcode code = CURLE_OK;
  std::string failure;  // a cause of our own, in place of libcurl's
  bool https = false;
  std::optional<steadyClock::time_point> connectedAt;  // when a connection first stood
  std::vector<curl_socket_t> sockets;                  // libcurl's open sockets

  // Body bytes as they came off the wire; the reader has used the first `taken`.
  std::string wire;
  size_t taken = 0;
  bool paused = false;
  bool discarding = false;
  // Where the answer is compressed: the decoder and the piece it fills, or the
  // name of a compression that can't be undone.
  std::optional<gzipDecoder> decoder;
  std::string unsupported;
  std::unique_ptr<char[]> decoded;
  char errors[CURL_ERROR_SIZE] = {};

  transfer();
  ~transfer();
  void start(const httpAddress& address, const std::string& proxy);
  void stop();
  void beginBody();
  template <class Ready>
  void drive(Ready ready);
  bool refill();
  void noteConnection();
  bool handshakeOverdue() const;
  std::string cause() const;
  result<std::string_view> nextRaw();
  result<std::string_view> nextDecoded();

  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static int onSocket(void* self, curl_socket_t fd, curlsocktype purpose);
  static int onClose(void* self, curl_socket_t fd);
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
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &transfer::onSocket);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &transfer::onClose);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Redirects are ours to follow; libcurl must speak nothing but these two.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
  // A gzip body is asked for here and undone by the reader, piece by piece:
  // libcurl would inflate a whole network read at once, however far it expands.
  static curl_slist acceptGzip = {const_cast<char*>("Accept-Encoding: gzip"), nullptr};
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, &acceptGzip);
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
  wire.reserve(kHighWater + CURL_MAX_READ_SIZE);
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
  encoding.clear();
  headersDone = done = false;
  code = CURLE_OK;
  failure.clear();
  errors[0] = '\0';
  https = address.Scheme == "https";
  connectedAt.reset();
  curl_easy_setopt(easy, CURLOPT_URL, address.Text.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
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
  wire.clear();
  taken = 0;
  decoder.reset();
  unsupported.clear();
}

// The final answer's body is about to be read: a compressed one is undone,
// and one in a compression we never asked for is not passed off as the content.
void httpClient::transfer::beginBody() {
  if (encoding.empty() || sameIgnoringCase(encoding, "identity")) return;
  if (!sameIgnoringCase(encoding, "gzip") && !sameIgnoringCase(encoding, "x-gzip") &&
      !sameIgnoringCase(encoding, "deflate")) {
    unsupported = encoding;
    return;
  }
  decoder.emplace();
  if (!decoded) decoded = std::make_unique<char[]>(kDecodedPiece);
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
    noteConnection();
    if (handshakeOverdue()) {
      done = true;
      code = CURLE_OPERATION_TIMEDOUT;
      failure = "TLS handshake timeout";
      return;
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

// Lets libcurl receive again once the reader has used everything, and waits
// for more of the body; false at its end.
bool httpClient::transfer::refill() {
  wire.clear();
  taken = 0;
  if (paused) {
    paused = false;
    curl_easy_pause(easy, CURLPAUSE_CONT);
  }
  if (wire.empty() && !done) drive([this] { return !wire.empty(); });
  return !wire.empty();
}

// libcurl gives the time of connecting only once the TLS handshake is done
// too; the moment a connection stood is taken from its sockets instead.
void httpClient::transfer::noteConnection() {
  if (connectedAt || !https) return;
  if (std::any_of(sockets.begin(), sockets.end(), connected)) connectedAt = steadyClock::now();
}

// libcurl times connecting and the handshake as one; the handshake's own
// limit is kept here, from the moment the connection stood until the request
// could be sent.
bool httpClient::transfer::handshakeOverdue() const {
  if (!https || headersDone || !connectedAt) return false;
  curl_off_t ready = 0;
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &ready);
  return ready == 0 && steadyClock::now() - *connectedAt > kHandshakeLimit;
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

result<std::string_view> httpClient::transfer::nextRaw() {
  if (taken == wire.size() && !refill()) {
    if (code != CURLE_OK) return error(cause());
    return std::string_view();
  }
  const std::string_view piece = std::string_view(wire).substr(taken);
  taken = wire.size();
  return piece;
}

result<std::string_view> httpClient::transfer::nextDecoded() {
  for (;;) {
    std::string_view input = std::string_view(wire).substr(taken);
    result<size_t> made = decoder->decode(input, decoded.get(), kDecodedPiece);
    taken = wire.size() - input.size();
    if (!made.ok()) return made.err();
    if (made.value() > 0) return std::string_view(decoded.get(), made.value());
    if (!refill()) {
      if (code != CURLE_OK) return error(cause());
      if (!decoder->complete()) return error("unexpected EOF");
      return std::string_view();
    }
  }
}

size_t httpClient::transfer::onHeader(char* data, size_t, size_t count, void* self) {
  auto* t = static_cast<transfer*>(self);
  const std::string_view line(data, count);
  if (line.starts_with("HTTP/")) {
    // A new answer begins: an interim 1xx one or the real one.
    const size_t space = line.find(' ');
    t->status = space == std::string_view::npos ? 0 : std::atol(data + space + 1);
    t->location.clear();
    t->encoding.clear();
  } else if (trimBlanksAndLineEnds(line).empty()) {
    if (t->status >= 200) t->headersDone = true;
  } else if (startsIgnoringCase(line, "location:")) {
    t->location = std::string(trimBlanksAndLineEnds(line.substr(9)));
  } else if (startsIgnoringCase(line, "content-encoding:")) {
    t->encoding = std::string(trimBlanksAndLineEnds(line.substr(17)));
  }
  return count;
}

// Takes all that libcurl hands over: refusing a part of it would make libcurl
// keep that part itself, decoded or not, with a limit of its own.
size_t httpClient::transfer::onBody(char* data, size_t, size_t count, void* self) {
  auto* t = static_cast<transfer*>(self);
  if (t->discarding) return count;
  try {
    t->wire.append(data, count);
  } catch (const std::bad_alloc&) {
    t->failure = "out of memory";
    return 0;
  }
  if (!t->paused && t->wire.size() - t->taken >= kHighWater) {
    t->paused = true;
    curl_easy_pause(t->easy, CURLPAUSE_RECV);
  }
  return count;
}

int httpClient::transfer::onSocket(void* self, curl_socket_t fd, curlsocktype) {
  static_cast<transfer*>(self)->sockets.push_back(fd);
  return CURL_SOCKOPT_OK;
}

int httpClient::transfer::onClose(void* self, curl_socket_t fd) {
  auto& sockets = static_cast<transfer*>(self)->sockets;
  sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
  return ::close(fd);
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
    if (!isRedirect(t.status) || t.location.empty()) {
      t.beginBody();
      return httpBody(&t, int(t.status));
    }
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
  if (!t.unsupported.empty()) return errorf("unsupported content encoding %q", t.unsupported);
  return t.decoder ? t.nextDecoded() : t.nextRaw();
}

}  // namespace kyp
