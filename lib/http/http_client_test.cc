/*
 * Runs httpClient against nginx and scripted servers on the local machine and checks what a caller
 * gets back: the status, the body and the exact error text. The usual path is fetch, which makes a
 * request, hands the answer to drain and gets everything back as one flat record, so that a test
 * can compare partial data and the error together. Tests about piece sizes or overlapping requests
 * call get and next themselves. Proxy and certificate settings are process-wide environment
 * variables, so a test that needs them changes them through a scope object that puts the old
 * values back.
 */
#include "http/http_client.h"

#include <cstdlib>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/nginx_server.h"
#include "support/sample_bytes.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

using ::testing::HasSubstr;
using testing::nginxOptions;
using testing::nginxServer;
using testing::scriptedReply;
using testing::scriptedServer;
using testing::tempDir;
using testing::writeFile;

// Sets (or, for nullopt, removes) an environment variable for one scope.
class scopedEnv {
 public:
  // Keeps the name pointer as it is, so the name must outlive the object; the string literals used
  // here do.
  scopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, because setenv and unsetenv may invalidate what
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Locals are destroyed in reverse order, so nested scopes for one variable unwind to the value
  // before the outermost.
  ~scopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty where the variable was not set, which is different from set to "": the destructor then
  // removes it again.
  std::optional<std::string> old_;
};

// What one request came to. Status 0 means that get itself failed; a status together with an error
// means that the headers arrived and reading the body failed.
struct answer {
  int status = 0;
  std::string body;
  std::string error;
};

// Reads to the end, which next reports as an empty piece without an error.
answer drain(httpBody& body) {
  answer a{body.status(), "", ""};
  for (;;) {
    result<std::string_view> piece = body.next();
    // What came before the failure is kept, so a test can see both: "only this" as the body next
    // to "unexpected EOF" as the error.
    if (!piece.ok()) return {a.status, a.body, piece.err().text()};
    if (piece.value().empty()) return a;
    a.body += piece.value();
  }
}

// The body lives in r and is gone when this returns, so the caller's client is free for another
// request and outlives the body as it must.
answer fetch(httpClient& client, const std::string& address) {
  result<httpBody> r = client.get(httpAddress(address));
  if (!r.ok()) return {0, "", r.err().text()};
  return drain(r.value());
}

// A fresh client for each call, so no open connection carries over from an earlier one.
answer fetch(const std::string& address) {
  httpClient client;
  return fetch(client, address);
}

// Redirects /r/1 → /r/2 → … → /r/n, and /r/<n+1> is a file.
std::string redirectChain(int n) {
  // For n = 2 this gives /r/1 to /r/2 and /r/2 to /r/3; the test has to supply /r/3 itself.
  std::string locations;
  for (int i = 1; i <= n; ++i) {
    locations += "location = /r/" + std::to_string(i) + " { return 302 /r/" +
                 std::to_string(i + 1) + "; }\n";
  }
  return locations;
}

// The prefix tells the two kinds of failure apart: "parse" for an address that can't be taken
// apart, "Get" for one that can but whose scheme is not spoken. An address without a scheme is of
// the second kind, with an empty scheme in the message.
TEST(HttpClient, AddressesThatAreNotHttpFailBeforeAnyRequest) {
  struct {
    const char* address;
    const char* want;
  } cases[] = {
      {"ftp://example.com/x", "Get \"ftp://example.com/x\": unsupported protocol scheme \"ftp\""},
      {"file:///etc/passwd", "Get \"file:///etc/passwd\": unsupported protocol scheme \"file\""},
      {"example.com/releases", "Get \"example.com/releases\": unsupported protocol scheme \"\""},
      {"http://[::1/x", "parse \"http://[::1/x\": bad IPv6 address"},
      {"http://a b/", "parse \"http://a b/\": bad hostname"},
  };
  // Shared by the cases, so a failed request must also leave the client fit for the next one.
  httpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(fetch(client, c.address).error, c.want);
  }
}

TEST(HttpClient, HttpsWithTheCertificateFromTheEnvironmentSpeaksHttp2AndUndoesGzip) {
  tempDir root;
  std::string json = "{\"firmware\": [";
  // Repeated entries give gzip something to shrink; the null after the loop takes up the last
  // comma, so the text stays valid JSON.
  for (int i = 0; i < 200; ++i) json += "{\"version\": \"1.0\", \"date\": \"2025-01-01\"},";
  json += "null]}";
  writeFile(root / "index.json", json);
  nginxServer server(root.path(), nginxOptions{.Tls = true, .Locations = ""});
  // Set before the first request, whose handshake has to find the certificate; it can only follow
  // the server, which supplies the file.
  scopedEnv cert("SSL_CERT_FILE", server.certFile());

  httpClient client;
  const answer a = fetch(client, server.url() + "/index.json");
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, json);
  // One more request over the same client works as well.
  EXPECT_EQ(fetch(client, server.url() + "/index.json").body, json);
  // Only the server's log can show that HTTP/2 was spoken and the body travelled compressed, since
  // the client hands it out already undone.
  EXPECT_THAT(server.accessLogOfLines(2),
              HasSubstr("HTTP/2.0 GET /index.json 200 [gzip] kyp-update/"));
}

TEST(HttpClient, ACertificateThatIsNotTrustedFailsTheRequest) {
  tempDir root;
  writeFile(root / "a", "x");
  nginxServer server(root.path(), nginxOptions{.Tls = true, .Locations = ""});
  // With both variables gone the system's roots decide, and they don't know the test server's
  // certificate.
  scopedEnv file("SSL_CERT_FILE", std::nullopt);
  scopedEnv dir("SSL_CERT_DIR", std::nullopt);
  const answer a = fetch(server.url() + "/a");
  EXPECT_THAT(a.error, HasSubstr("Get \"" + server.url() + "/a\": "));
  // Just this word is checked, because the rest of the message comes from the TLS library and
  // differs between libraries.
  EXPECT_THAT(a.error, HasSubstr("certificate"));
}

TEST(HttpClient, FollowsAtMostTenRequests) {
  tempDir root;
  ::mkdir((root / "r").c_str(), 0755);
  // The end of the chain: redirectChain(10) covers /r/1 to /r/10, and the last of them points
  // here.
  writeFile(root / "r/11", "arrived");
  nginxServer server(root.path(), nginxOptions{.Locations = redirectChain(10)});

  // From /r/2, nine redirects and the tenth request gets the file.
  const answer nine = fetch(server.url() + "/r/2");
  EXPECT_EQ(nine.error, "");
  EXPECT_EQ(nine.body, "arrived");
  // From /r/1 the ten allowed requests go to /r/1 through /r/10, all redirects. The error names
  // /r/11, the address an eleventh request would have gone to, not the one first asked for.
  EXPECT_EQ(fetch(server.url() + "/r/1").error,
            "Get \"" + server.url() + "/r/11\": stopped after 10 redirects");
}

TEST(HttpClient, RedirectsResolveLocationAndKeepToHttp) {
  tempDir root;
  writeFile(root / "target", "here");
  // The Location "target" has no leading slash, so it must be resolved against /rel, which gives
  // /target.
  nginxServer server(root.path(),
                     nginxOptions{.Locations = "location = /rel { return 301 target; }\n"
                                               "location = /seeother { return 303 /target; }\n"
                                               "location = /ftp { return 307 ftp://x/y; }\n"
                                               "location = /perm { return 308 /target; }\n"
                                               "location = /three { return 300 /target; }\n"});
  EXPECT_EQ(fetch(server.url() + "/rel").body, "here");
  EXPECT_EQ(fetch(server.url() + "/seeother").body, "here");
  // 308, like 307, keeps the method: the target is fetched with a GET.
  EXPECT_EQ(fetch(server.url() + "/perm").body, "here");
  // Two lines for each redirect followed: the redirect's and its target's.
  const std::string log = server.accessLogOfLines(6);
  // The search for the target starts at the 308 line, because /rel and /seeother have already
  // logged a 200 for /target each and would satisfy a search from the start.
  const size_t perm = log.find("GET /perm 308");
  ASSERT_NE(perm, std::string::npos);
  EXPECT_NE(log.find("GET /target 200", perm), std::string::npos);
  // The error names the address the redirect led to, since that is the one that can't be fetched.
  EXPECT_EQ(fetch(server.url() + "/ftp").error,
            "Get \"ftp://x/y\": unsupported protocol scheme \"ftp\"");
  // 300 is no redirect of ours: the answer is final.
  EXPECT_EQ(fetch(server.url() + "/three").status, 300);
}

TEST(HttpClient, ARedirectWithoutLocationIsTheFinalAnswer) {
  // A 302 that names no target can't be followed, so its status and body reach the caller like
  // those of any other answer.
  scriptedServer server([](const std::string&) {
    return scriptedReply{"HTTP/1.1 302 Found\r\nContent-Length: 4\r\n\r\ngone", false};
  });
  const answer a = fetch(server.url() + "/x");
  EXPECT_EQ(a.error, "");
  EXPECT_EQ(a.status, 302);
  EXPECT_EQ(a.body, "gone");
}

TEST(HttpClient, ABodyCutShortOfItsLengthIsAnUnexpectedEof) {
  scriptedServer server([](const std::string&) {
    // 100 bytes are announced and 9 sent. The 9 are still handed out, and the failure comes only
    // with the read after them.
    return scriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", false};
  });
  const answer a = fetch(server.url() + "/x");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "only this");
  EXPECT_EQ(a.error, "unexpected EOF");
}

// Content-Length counts the bytes as sent, so even a damaged body is complete as far as HTTP goes,
// and an error in it has to come from the decoder.
scriptedReply encoded(const std::string& encoding, const std::string& body) {
  return {"HTTP/1.1 200 OK\r\nContent-Encoding: " + encoding + "\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
          false};
}

TEST(HttpClient, UndoesAGzipBodyAndRefusesOneThatIsNot) {
  const std::string hello = testing::gzipped("hello");
  // A case may expect both a body and an error. A gzip stream ends with a four-byte checksum and a
  // four-byte length, so cutting four bytes still lets all of "hello" out before the end is
  // missed. Bytes after a finished member are read as the header of another, which is why ",
  // world" is appended and "trailer" fails the header check.
  struct {
    const char* name;
    scriptedReply reply;
    std::string body;
    std::string error;
  } cases[] = {
      {"gzip", encoded("gzip", hello), "hello", ""},
      {"the name in any case", encoded("X-GZip", hello), "hello", ""},
      {"two members", encoded("gzip", hello + testing::gzipped(", world")), "hello, world", ""},
      {"identity", encoded("identity", "plain"), "plain", ""},
      {"nothing at all", encoded("gzip", ""), "", ""},
      {"cut inside the data", encoded("gzip", hello.substr(0, hello.size() - 4)), "hello",
       "unexpected EOF"},
      {"not gzip", encoded("gzip", "plain"), "", "bad compressed body: incorrect header check"},
      {"something after the data", encoded("gzip", hello + "trailer"), "hello",
       "bad compressed body: incorrect header check"},
      {"a compression never asked for", encoded("br", "\x0b\x02\x80hello\x03"), "",
       "unsupported content encoding \"br\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One server for each case; it is gone before c moves on, so capturing c by reference holds.
    scriptedServer server([&c](const std::string&) { return c.reply; });
    const answer a = fetch(server.url() + "/x");
    // The status is 200 even where decoding fails: get succeeds on the headers, and the trouble
    // shows up in next.
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, c.body);
    EXPECT_EQ(a.error, c.error);
  }
}

// A server far faster than its reader: the client stops taking bytes off the
// network once 256 KiB of them are unread, so no piece it hands over holds
// much more than that (what libcurl still delivers after being asked to pause
// comes on top), however far ahead the server is.
TEST(HttpClient, AFastServerAndASlowReaderKeepUnreadBytesBounded) {
  // 16 MiB, 64 times the 256 KiB at which the client stops reading, so an unbounded buffer would
  // show.
  constexpr size_t kSize = size_t{16} << 20;
  const std::string body = testing::sampleBytes(kSize);
  const scriptedReply reply = testing::okReply(body);
  scriptedServer server([&reply](const std::string&) { return scriptedReply(reply); });
  httpClient client;
  result<httpBody> r = client.get(httpAddress(server.url() + "/x"));
  ASSERT_TRUE(r.ok());
  size_t total = 0, largest = 0;
  bool same = true;
  for (;;) {
    // Meanwhile the server fills the socket's buffers.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    result<std::string_view> piece = r.value().next();
    ASSERT_TRUE(piece.ok()) << piece.err().text();
    if (piece.value().empty()) break;
    // Compared at offset total, so this must come before total moves on. After the first mismatch
    // the && skips compare, which would throw if a body that is too long carried total past the
    // end.
    same = same && body.compare(total, piece.value().size(), piece.value()) == 0;
    total += piece.value().size();
    largest = std::max(largest, piece.value().size());
  }
  EXPECT_EQ(total, kSize);
  EXPECT_TRUE(same) << "the body came out changed";
  // 1 MiB is four times the pause threshold, which leaves room for what is still delivered after
  // the pause.
  EXPECT_LE(largest, size_t{1} << 20);
}

// 100 MB of one byte value shrink to about 100 KB of gzip, which arrive in
// one network read: they come out whole, in pieces that keep memory flat.
TEST(HttpClient, AThousandfoldCompressedBodyComesInBoundedPieces) {
  constexpr size_t kSize = size_t{100} << 20;
  scriptedReply reply = encoded("gzip", testing::gzipped(std::string(kSize, 'k')));
  scriptedServer server([&reply](const std::string&) { return reply; });
  httpClient client;
  result<httpBody> r = client.get(httpAddress(server.url() + "/x"));
  ASSERT_TRUE(r.ok());
  size_t total = 0, largest = 0;
  bool same = true;
  for (;;) {
    // No sleep is needed here: the size of a piece is at stake in the decoding, not in how far the
    // server runs ahead.
    result<std::string_view> piece = r.value().next();
    ASSERT_TRUE(piece.ok()) << piece.err().text();
    if (piece.value().empty()) break;
    total += piece.value().size();
    largest = std::max(largest, piece.value().size());
    // Checked against the byte itself, so no second 100 MiB string is needed.
    same = same && piece.value().find_first_not_of('k') == std::string_view::npos;
  }
  EXPECT_EQ(total, kSize);
  EXPECT_TRUE(same);
  EXPECT_LE(largest, size_t{1} << 20);
}

TEST(HttpClient, ARefusedConnectionNamesTheAddress) {
  // The test relies on nothing listening on this port when the request is made.
  const int port = testing::freeLoopbackPort();
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/x";
  EXPECT_EQ(fetch(address).error, "Get \"" + address + "\": failed to connect to 127.0.0.1 port " +
                                      std::to_string(port) + ": connection refused");
}

// One body at a time: a new request abandons the body before it, which then
// fails every read, and whose end leaves the new body alone.
TEST(HttpClient, ANewRequestAbandonsTheBodyBeforeIt) {
  tempDir root;
  writeFile(root / "a", "first");
  writeFile(root / "b", "second");
  nginxServer server(root.path());
  httpClient client;

  result<httpBody> read = client.get(httpAddress(server.url() + "/a"));
  // Sent before the first body is read, so that body is abandoned with its data still unread.
  result<httpBody> after = client.get(httpAddress(server.url() + "/b"));
  ASSERT_TRUE(read.ok() && after.ok());
  EXPECT_EQ(drain(read.value()).error, "body abandoned for a later request");
  EXPECT_EQ(drain(after.value()).body, "second");

  // Held in an optional so that the test can choose when this body is destroyed.
  std::optional<result<httpBody>> unread(client.get(httpAddress(server.url() + "/a")));
  result<httpBody> next = client.get(httpAddress(server.url() + "/b"));
  // The abandoned body ends while the next one is still unread. If its destructor stopped the
  // shared transfer without checking whose it is, the reads below would fail.
  unread.reset();
  ASSERT_TRUE(next.ok());
  const answer b = drain(next.value());
  EXPECT_EQ(b.error, "");
  EXPECT_EQ(b.body, "second");
}

TEST(HttpClient, ProxiesComeFromTheUpperOrLowerCaseVariables) {
  scriptedServer proxy([](const std::string&) { return testing::okReply("via proxy"); });
  // Cleared for the whole test, so that settings of the machine it runs on can't send requests
  // elsewhere.
  scopedEnv allProxy("ALL_PROXY", std::nullopt);
  scopedEnv noProxy("NO_PROXY", std::nullopt), noProxyLower("no_proxy", std::nullopt);
  {
    scopedEnv upper("HTTP_PROXY", proxy.url());
    // A proxy address at which nothing is expected to answer: the request succeeds only if the
    // upper-case variable wins.
    scopedEnv lower("http_proxy", "http://127.0.0.1:1");
    // Names under .invalid are reserved never to resolve, so an answer proves that the proxy was
    // asked.
    EXPECT_EQ(fetch("http://updates.example.invalid/releases/a.bin").body, "via proxy");
  }
  ASSERT_EQ(proxy.requests().size(), 1u);
  // A plain http request to a proxy carries the full address in its first line, where a direct one
  // carries just the path.
  EXPECT_THAT(proxy.requests()[0],
              HasSubstr("GET http://updates.example.invalid/releases/a.bin HTTP/1.1\r\n"));
  {
    scopedEnv upper("HTTP_PROXY", std::nullopt);
    scopedEnv lower("http_proxy", proxy.url());
    EXPECT_EQ(fetch("http://updates.example.invalid/b").body, "via proxy");
  }
  {
    // Reached directly: the name does not resolve, and the proxy sees nothing.
    scopedEnv upper("HTTP_PROXY", proxy.url());
    // The entry names the parent domain and still covers updates.example.invalid.
    scopedEnv no("NO_PROXY", "example.invalid");
    EXPECT_THAT(fetch("http://updates.example.invalid/c").error,
                HasSubstr("Get \"http://updates.example.invalid/c\": "));
  }
  {
    scopedEnv all("ALL_PROXY", proxy.url());
    scopedEnv upper("HTTP_PROXY", std::nullopt);
    scopedEnv lower("http_proxy", std::nullopt);
    // ALL_PROXY is ignored, so the request goes direct and fails on the name.
    EXPECT_NE(fetch("http://updates.example.invalid/d").error, "");
  }
  // Still the two requests of the first two blocks: neither of the later ones reached the proxy.
  EXPECT_EQ(proxy.requests().size(), 2u);
}

}  // namespace
}  // namespace kyp
