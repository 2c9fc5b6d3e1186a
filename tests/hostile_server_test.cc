// The built kyp-update against update servers and addresses that misbehave:
// control characters in an address, a body that inflates a thousandfold, a
// TLS peer that never answers or hangs up. No device is needed: each run ends
// before a send, or at the port that isn't there.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/nginx_server.h"
#include "support/process.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kIndexRequest = "GET /releases/releases.json ";

class HostileServer : public ::testing::Test {
 protected:
  HostileServer() { fs::create_directories(work_ / "tmp"); }

  // An update run against url; the port doesn't exist, so a run that gets as
  // far as a send fails there. env adds to the environment, and the scratch
  // directory goes into work_/tmp unless it names a TMPDIR of its own.
  processResult run(const std::string& url, std::vector<std::string> env = {}) {
    if (std::none_of(env.begin(), env.end(),
                     [](const std::string& e) { return e.starts_with("TMPDIR="); })) {
      env.push_back("TMPDIR=" + work_ / "tmp");
    }
    return runProcess({builtProgram("kyp-update"), "-port", work_ / "no-kyp", "-url", url},
                      {.setEnv = env, .cwd = work_.path()});
  }

  // The files of the scratch directories that runs left behind.
  std::vector<fs::path> scratchFiles() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(work_ / "tmp")) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    return files;
  }

  tempDir work_;
};

// A server that publishes one hazard database as file and answers its
// download with release.
scriptedServer publishing(const std::string& file, const scriptedReply& release) {
  const std::string index = R"({"database": [{"date": "2026-12-01", "file": ")" + file + "\"}]}";
  return scriptedServer([index, release](const std::string& head) {
    return head.starts_with(kIndexRequest) ? okReply(index) : release;
  });
}

// An address with a control character is never requested: the run ends on
// the address, and the server sees nothing but the index request.
TEST_F(HostileServer, AnAddressWithAControlCharacterIsNeverRequested) {
  struct {
    const char* name;
    std::string file;     // as the index writes it
    std::string urlTail;  // added to the server's address for -url
    std::string want;     // after the server's address
  } cases[] = {
      {"NUL in a release's file", R"(x\u0000y.kydb)", "",
       "download: parse \"URL/releases/x\\x00y.kydb\""},
      {"line feed in a release's file", R"(db/x\ny.kydb)", "",
       "download: parse \"URL/releases/db/x\\ny.kydb\""},
      {"DEL in a release's file", R"(x\u007f.kydb)", "",
       "download: parse \"URL/releases/x\\x7f.kydb\""},
      {"tab in -url", "a.kydb", "/a\tb",
       "cannot reach the update server: parse \"URL/a\\tb/releases/releases.json\""},
      {"escape in -url", "a.kydb", "/\x1b[2J",
       "cannot reach the update server: parse \"URL/\\x1b[2J/releases/releases.json\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedServer server = publishing(c.file, okReply("bundle"));
    const processResult r = run(server.url() + c.urlTail);
    std::string want = c.want;
    want.replace(want.find("URL"), 3, server.url());
    EXPECT_EQ(r.err, "error: " + want + ": net/url: invalid control character in URL\n");
    EXPECT_EQ(r.status, 1);
    for (const std::string& head : server.requests()) EXPECT_THAT(head, HasSubstr(kIndexRequest));
  }
  EXPECT_TRUE(scratchFiles().empty());
}

// 100 MB of one byte value shrink to about 100 KB in gzip form, which arrive
// in one write and inflate in one go: the download completes all the same.
TEST_F(HostileServer, AThousandfoldCompressedReleaseIsDownloadedWhole) {
  constexpr size_t kSize = size_t{100} << 20;
  const std::string body = gzipped(std::string(kSize, 'k'));
  scriptedServer server = publishing(
      "db/kyp-db-1.kydb", {"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                           false});
  const processResult r = run(server.url());
  EXPECT_THAT(r.out, HasSubstr("  downloaded kyp-db-1.kydb (102400 KB)\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("download")));
  const std::vector<fs::path> saved = scratchFiles();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].filename(), "kyp-db-1.kydb");
  EXPECT_EQ(fs::file_size(saved[0]), kSize);
}

// A peer that accepts the connection and never answers the TLS handshake is
// given 10 s from the moment the connection stood, not the 30 s of connecting.
TEST_F(HostileServer, ASilentTlsPeerIsGivenUpAfterTheHandshakeLimit) {
  scriptedServer server(mute::Silent);
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port());
  const auto start = std::chrono::steady_clock::now();
  const processResult r = run(url);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.err, "error: cannot reach the update server: Get \"" + url +
                       "/releases/releases.json\": TLS handshake timeout\n");
  EXPECT_GE(waited, std::chrono::seconds(10));
  EXPECT_LT(waited, std::chrono::seconds(20));
}

// The transport's causes keep their proper names: a peer that hangs up during
// the handshake is reported in the TLS library's own words.
TEST_F(HostileServer, ACauseKeepsTheCaseOfItsFirstName) {
  scriptedServer server(mute::HangUp);
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port());
  const processResult r = run(url);
  EXPECT_THAT(r.err, HasSubstr("error: cannot reach the update server: Get \"" + url +
                               "/releases/releases.json\": OpenSSL SSL_connect: "));
}

// A password in an address is printed as xxxxx wherever the address is, the
// user name and the rest unchanged; a proxy's user information is never
// printed at all.
TEST_F(HostileServer, NoLineShowsAPassword) {
  scriptedServer server =
      publishing("db/a.kydb", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false});
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const std::string closed = "127.0.0.1:" + std::to_string(freeLoopbackPort());
  scriptedServer noIndex([](const std::string&) {
    return scriptedReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
  });
  const std::string noIndexHost = "127.0.0.1:" + std::to_string(noIndex.port());
  const std::string farIndex =
      "cannot reach the update server: Get \"https://updates.kyp.test/releases/releases.json\": ";
  struct {
    const char* name;
    std::string proxy;  // HTTPS_PROXY, for the address of updates.kyp.test
    std::string url;
    std::string err;      // after "error: "
    std::string outLine;  // a line of standard output, where one is to be seen
  } cases[] = {
      {"a proxy's password with a '#'", "http://alice:Tr0ub4dor#3@proxy.corp.example:3128",
       "https://updates.kyp.test",
       farIndex + "proxy \"http://proxy.corp.example:3128\": port number was not a decimal "
                  "number between 0 and 65535",
       ""},
      {"a proxy's bad port", "http://alice:s3cret@proxy.corp.example:99999",
       "https://updates.kyp.test",
       farIndex + "proxy \"http://proxy.corp.example:99999\": port number was not a decimal "
                  "number between 0 and 65535",
       ""},
      {"a proxy's unsupported scheme", "socks9://alice:s3cret@proxy.corp.example:3128",
       "https://updates.kyp.test",
       farIndex + "proxy \"socks9://proxy.corp.example:3128\": unsupported scheme \"socks9\"", ""},
      {"a proxy without a scheme, its password with '@' and '%'",
       "alice:s3c@r%et@proxy.corp.example:99999", "https://updates.kyp.test",
       farIndex + "proxy \"http://proxy.corp.example:99999\": port number was not a decimal "
                  "number between 0 and 65535",
       ""},
      {"a server that can't be reached", "", "http://user:s3cret@" + closed,
       "cannot reach the update server: Get \"http://user:xxxxx@" + closed +
           "/releases/releases.json\": failed to connect to 127.0.0.1 port " + closed.substr(10) +
           ": connection refused",
       ""},
      {"an index that is not found", "", "http://user:s3cret@" + noIndexHost,
       "bad releases.json: http://user:xxxxx@" + noIndexHost + "/releases/releases.json: HTTP 404",
       ""},
      {"a download that is not found", "", "http://user:s3cret@" + host,
       "download: http://user:xxxxx@" + host + "/releases/db/a.kydb: HTTP 404",
       "  downloading http://user:xxxxx@" + host + "/releases/db/a.kydb\u2026"},
      {"a password with '#', '@' and '%'", "", "http://user:s3c#r@t%25@" + host,
       "cannot reach the update server: parse \"http://user:xxxxx@" + host +
           "/releases/releases.json\": port number was not a decimal number between 0 and 65535",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const processResult r = run(c.url, {"HTTPS_PROXY=" + c.proxy, "https_proxy="});
    EXPECT_EQ(r.err, "error: " + c.err + "\n");
    EXPECT_EQ(r.status, 1);
    if (!c.outLine.empty()) {
      EXPECT_THAT(r.out, HasSubstr("\n" + c.outLine + "\n"));
    }
    for (const char* secret : {"s3c", "Tr0ub4dor"}) {
      EXPECT_THAT(r.out + r.err, Not(HasSubstr(secret)));
    }
  }
}

// A file-system error of a download names the target, which holds the
// server's File and the environment's TMPDIR: their control characters come
// out escaped. The names are too long to be created.
TEST_F(HostileServer, AFileSystemErrorEscapesTheTarget) {
  const std::string tooLong(256, 'k');
  const std::string escTmp = work_ / "tmp\x1b[2J";
  fs::create_directories(escTmp);
  struct {
    const char* name;
    std::string file;  // as the index writes it
    std::string tmp;
    std::string want;  // in the error line
    std::string raw;   // nowhere in it
  } cases[] = {
      {"a C1 control in File", "db/\\u009b[31m" + tooLong, work_ / "tmp",
       "/\\u009b[31m" + tooLong + ": file name too long\n", "\xc2\x9b"},
      {"an escape in TMPDIR", tooLong, escTmp,
       "error: download: open " + work_ / "tmp\\x1b[2J/kyp-update", "\x1b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scriptedServer server = publishing(c.file, okReply("bundle"));
    const processResult r = run(server.url(), {"TMPDIR=" + c.tmp});
    EXPECT_THAT(r.err, HasSubstr(c.want));
    EXPECT_THAT(r.err, Not(HasSubstr(c.raw)));
    EXPECT_EQ(r.status, 1);
  }
}

// A proxy that gives every CONNECT the same answer.
scriptedServer connectProxy(const scriptedReply& reply) {
  return scriptedServer([reply](const std::string&) { return reply; });
}

// Through a proxy the TLS handshake's 10 s begin once the tunnel stands: a
// proxy that takes 12 s to open it tunnels all the same, one that refuses it
// is reported for its refusal, and a silent peer behind a tunnel is still
// given up. No line shows the proxy's credentials.
TEST_F(HostileServer, TheHandshakeLimitBeginsWithTheProxysTunnel) {
  tempDir www;
  fs::create_directories(www / "releases/db");
  writeFile(www / "releases/releases.json",
            R"({"database": [{"date": "2026-12-01", "file": "db/kyp-db-1.kydb"}]})");
  writeFile(www / "releases/db/kyp-db-1.kydb", "bundle");
  nginxServer server(www.path(), nginxOptions{.Tls = true, .Locations = ""});
  scriptedServer silent(mute::Silent);
  const std::string tunnelUp = "HTTP/1.1 200 Connection established\r\n\r\n";
  scriptedServer slow = connectProxy({tunnelUp, false, 12s, server.port()});
  scriptedServer refusing =
      connectProxy({"HTTP/1.1 504 Gateway Timeout\r\nContent-Length: 0\r\n\r\n", false, 12s});
  scriptedServer toSilence = connectProxy({tunnelUp, false, 0s, silent.port()});
  // The certificate names localhost; "localhost." is that name too, but not
  // one of the names that are always reached directly.
  const std::string url = "https://localhost.:" + std::to_string(server.port());
  const std::string index =
      "error: cannot reach the update server: Get \"" + url + "/releases/releases.json\": ";
  struct {
    const char* name;
    const scriptedServer& proxy;
    std::string err;
    std::string out;  // a line of standard output, where one is to be seen
  } cases[] = {
      {"a tunnel after 12 s", slow,
       "error: open " + work_ / "no-kyp" +
           ": no such file or directory (is the KYP plugged in and on?)\n",
       "  downloaded kyp-db-1.kydb (0 KB)"},
      {"a refusal after 12 s", refusing, index + "proxy refused the tunnel: HTTP 504\n", ""},
      {"a silent peer behind a tunnel", toSilence, index + "TLS handshake timeout\n", ""},
  };
  // Each run waits 10 s or more, so they run side by side.
  std::vector<std::future<processResult>> runs;
  for (const auto& c : cases) {
    const std::string proxy = "http://alice:s3cret@127.0.0.1:" + std::to_string(c.proxy.port());
    runs.push_back(std::async(std::launch::async, [this, url, proxy, &server] {
      return run(url, {"HTTPS_PROXY=" + proxy, "https_proxy=", "NO_PROXY=", "no_proxy=",
                       "SSL_CERT_FILE=" + server.certFile()});
    }));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const processResult r = runs[i].get();
    EXPECT_EQ(r.err, cases[i].err);
    if (!cases[i].out.empty()) {
      EXPECT_THAT(r.out, HasSubstr("\n" + cases[i].out + "\n"));
    }
    EXPECT_THAT(cases[i].proxy.requests().at(0), HasSubstr("CONNECT localhost.:"));
  }
}

}  // namespace
}  // namespace kyp::testing
