// The built kyp-update against update servers and addresses that misbehave:
// control characters in an address, a body that inflates a thousandfold, a
// TLS peer that never answers or hangs up. No device is needed: each run ends
// before a send, or at the port that isn't there.

#include <chrono>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kIndexRequest = "GET /releases/releases.json ";

class HostileServer : public ::testing::Test {
 protected:
  HostileServer() { fs::create_directories(work_ / "tmp"); }

  // An update run against url; the port doesn't exist, so a run that gets as
  // far as a send fails there.
  processResult run(const std::string& url) {
    return runProcess({builtProgram("kyp-update"), "-port", work_ / "no-kyp", "-url", url},
                      {.setEnv = {"TMPDIR=" + work_ / "tmp"}, .cwd = work_.path()});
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

}  // namespace
}  // namespace kyp::testing
