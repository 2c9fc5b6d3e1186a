#include "http/http_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <curl/curl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/format.h"
#include "base/out_of_memory.h"
#include "base/system_error.h"
#include "base/text.h"
#include "build_config.h"
#include "http/answer_head.h"
#include "http/body_buffer.h"
#include "http/gzip_decoder.h"
#include "http/handshake_timer.h"
#include "http/http_address.h"
#include "http/proxy_settings.h"

namespace kyp {
namespace {

using steadyClock = std::chrono::steady_clock;

// The most of a decompressed body that is handed out at once.
constexpr size_t kDecodedPiece = size_t{128} << 10;
constexpr long kConnectLimitMs = 30000;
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

// text with every copy of proxy in it shown without its user information.
std::string hidingProxy(std::string text, const std::string& proxy) {
  if (proxy.empty()) return text;
  const std::string shown = withoutUserInfo(proxy);
  for (size_t at = text.find(proxy); at != std::string::npos;
       at = text.find(proxy, at + shown.size())) {
    text.replace(at, proxy.size(), shown);
  }
  return text;
}

// How a request ended, as far as it has: libcurl's result and words, or a
// cause of our own in their place.
struct ending {
  bool Done = false;
  CURLcode Code = CURLE_OK;
  std::string Failure;
  char Errors[CURL_ERROR_SIZE] = {};  // libcurl's words
};

}  // namespace

// The one transfer in flight, shared by the client and the body that it hands
// out: libcurl's handles, the request's head, ending and handshake limit, and
// its body's bytes.
struct httpClient::transfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool attached = false;
  uint64_t request = 0;                // counts the requests; a body belongs to one
  std::vector<curl_socket_t> sockets;  // libcurl's open sockets

  // The request in flight.
  std::string proxy;    // "" for none
  bool tunnel = false;  // TLS spoken through a proxy's CONNECT tunnel
  answerHead head;
  ending end;
  handshakeTimer handshake;

  // Its body as it came off the wire, and how it is undone: by the decoder
  // into the piece, or not at all where it names a compression we can't undo.
  bodyBuffer wire;
  bool paused = false;
  bool discarding = false;
  std::optional<gzipDecoder> decoder;
  std::string unsupported;
  std::unique_ptr<char[]> decoded;

  transfer();
  ~transfer();
  void abandon();
  void start(const addressParts& address, const std::string& proxy, const std::string& scheme);
  void stop();
  void beginBody();
  template <class Ready>
  void drive(Ready ready);
  void collectEnd();
  bool refill();
  bool peerReached() const;
  bool handshakeDone() const;
  bool handshakeOverdue();
  long refusedTunnel() const;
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
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, end.Errors);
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
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024);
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

// Ends what the last request left: its body is no longer live, whatever
// becomes of the next request.
void httpClient::transfer::abandon() {
  stop();
  ++request;
}

// proxyScheme is the scheme of proxy: an http or https proxy carries TLS
// through a CONNECT tunnel.
void httpClient::transfer::start(const addressParts& address, const std::string& via,
                                 const std::string& proxyScheme) {
  stop();
  const bool https = address.Scheme == "https";
  proxy = via;
  tunnel = https && (proxyScheme == "http" || proxyScheme == "https");
  head = answerHead{};
  end = ending{};
  handshake = handshakeTimer(https);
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
  decoder.reset();
  unsupported.clear();
}

// The final answer's body is about to be read: a compressed one is undone,
// and one in a compression we never asked for is not passed off as the content.
void httpClient::transfer::beginBody() {
  const std::string& encoding = head.Encoding;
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
    collectEnd();
    if (ready() || end.Done) return;
    if (handshakeOverdue()) {
      end.Done = true;
      end.Code = CURLE_OPERATION_TIMEDOUT;
      end.Failure = "TLS handshake timeout";
      return;
    }
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

void httpClient::transfer::collectEnd() {
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
    if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
      end.Done = true;
      end.Code = m->data.result;
    }
  }
}

// Lets libcurl receive again once the reader has used everything, and waits
// for more of the body; false at its end.
bool httpClient::transfer::refill() {
  wire.clear();
  if (paused) {
    paused = false;
    curl_easy_pause(easy, CURLPAUSE_CONT);
  }
  if (wire.empty() && !end.Done) drive([this] { return !wire.empty(); });
  return !wire.empty();
}

// Whether the peer that TLS is spoken with is reached. libcurl gives the time
// of connecting only once the TLS handshake is done too, so the moment is
// taken from its sockets instead; through a tunnel, the connection to the
// proxy is not yet the peer: the proxy's yes to the CONNECT is.
bool httpClient::transfer::peerReached() const {
  if (!tunnel) return std::any_of(sockets.begin(), sockets.end(), connected);
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &code);
  return code / 100 == 2;
}

bool httpClient::transfer::handshakeDone() const {
  if (head.Complete) return true;
  curl_off_t ready = 0;
  curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &ready);
  return ready != 0;
}

bool httpClient::transfer::handshakeOverdue() {
  const steadyClock::time_point now = steadyClock::now();
  if (handshake.waitingForPeer() && peerReached()) handshake.peerReached(now);
  return handshake.overdue(now, handshakeDone());
}

// The status with which a proxy refused the tunnel; 0 where it didn't.
long httpClient::transfer::refusedTunnel() const {
  if (!tunnel) return 0;
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &code);
  return code / 100 == 2 ? 0 : code;
}

std::string httpClient::transfer::cause() const {
  if (!end.Failure.empty()) return end.Failure;
  if (const long refused = refusedTunnel())
    return format("proxy refused the tunnel: HTTP %d", refused);
  if (end.Code == CURLE_PARTIAL_FILE) return "unexpected EOF";
  // libcurl's own allocations fail by code, not through new.
  if (end.Code == CURLE_OUT_OF_MEMORY) endOutOfMemory();
  std::string text = end.Errors[0] ? end.Errors : curl_easy_strerror(end.Code);
  long osErrno = 0;
  curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
  const size_t colon = text.rfind(": ");
  if (end.Code == CURLE_COULDNT_CONNECT && osErrno != 0 && colon != std::string::npos)
    text = text.substr(0, colon + 2) + describeErrno(int(osErrno));
  // proxyScheme leaves libcurl nothing to refuse in the proxy's address; this
  // keeps its credentials out of any words of libcurl's that quote it all the same.
  return hidingProxy(plainCause(text), proxy);
}

result<std::string_view> httpClient::transfer::nextRaw() {
  if (wire.empty() && !refill()) {
    if (end.Code != CURLE_OK) return error(cause());
    return std::string_view();
  }
  const std::string_view piece = wire.unread();
  wire.use(piece.size());
  return piece;
}

result<std::string_view> httpClient::transfer::nextDecoded() {
  for (;;) {
    std::string_view input = wire.unread();
    result<size_t> made = decoder->decode(input, decoded.get(), kDecodedPiece);
    wire.use(wire.unread().size() - input.size());
    if (!made.ok()) return made.err();
    if (made.value() > 0) return std::string_view(decoded.get(), made.value());
    if (!refill()) {
      if (end.Code != CURLE_OK) return error(cause());
      if (!decoder->complete()) return error("unexpected EOF");
      return std::string_view();
    }
  }
}

size_t httpClient::transfer::onHeader(char* data, size_t, size_t count, void* self) {
  static_cast<transfer*>(self)->head.take(std::string_view(data, count));
  return count;
}

// Takes all that libcurl hands over: refusing a part of it would make libcurl
// keep that part itself, decoded or not, with a limit of its own.
size_t httpClient::transfer::onBody(char* data, size_t, size_t count, void* self) {
  auto* t = static_cast<transfer*>(self);
  if (t->discarding) return count;
  if (!t->wire.append(std::string_view(data, count))) endOutOfMemory();
  if (!t->paused && t->wire.full()) {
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

result<httpBody> httpClient::get(const httpAddress& address) {
  if (!transfer_) transfer_ = std::make_unique<transfer>();
  transfer& t = *transfer_;
  t.abandon();
  result<addressParts> first = parseAddress(address.textForTransport());
  if (!first.ok()) return first.err();
  addressParts current = first.value();
  httpAddress shown = address;
  const proxySettings proxies = proxySettings::fromEnvironment();
  for (int request = 1;; ++request) {
    const std::string proxy = proxies.proxyFor(current.Scheme, current.Host, current.Port);
    result<std::string> proxyKind = proxyScheme(proxy);
    if (!proxyKind.ok()) return errorf("Get %q: %v", shown, proxyKind.err());
    t.start(current, proxy, proxyKind.value());
    t.drive([&t] { return t.head.Complete; });
    if (!t.head.Complete && t.end.Code != CURLE_OK) {
      const std::string cause = t.cause();
      t.stop();
      return errorf("Get %q: %s", shown, cause);
    }
    // A redirect without a Location is an answer like any other.
    if (!isRedirect(t.head.Status) || t.head.Location.empty()) {
      t.beginBody();
      return httpBody(&t, t.request, int(t.head.Status));
    }
    result<addressParts> target = resolveAddress(current, t.head.Location);
    t.stop();
    if (!target.ok()) return target.err();
    if (request == kMaxRequests)
      return errorf("Get %q: stopped after 10 redirects", httpAddress(target.value().Text));
    current = target.value();
    shown = httpAddress(current.Text);
  }
}

httpBody::httpBody(httpBody&& other) noexcept
    : transfer_(std::exchange(other.transfer_, nullptr)),
      request_(other.request_),
      status_(other.status_) {}

httpBody::~httpBody() {
  if (live()) transfer_->stop();
}

bool httpBody::live() const {
  return transfer_ && transfer_->request == request_;
}

result<std::string_view> httpBody::next() {
  if (!live()) return error("body abandoned for a later request");
  httpClient::transfer& t = *transfer_;
  if (!t.unsupported.empty()) return errorf("unsupported content encoding %q", t.unsupported);
  return t.decoder ? t.nextDecoded() : t.nextRaw();
}

}  // namespace kyp
