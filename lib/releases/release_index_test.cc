/*
 * Runs loadReleases against servers on the loopback address and checks the filled index or the
 * whole error text. nginx serves a real directory for the ordinary path. Scripted servers give the
 * answers that need exact bytes: a stalled body, JSON cut short, error statuses. The error cases
 * compare full messages, since fetchReleasesOrDie shows the user that very line.
 */
#include "releases/release_index.h"

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

using ::testing::HasSubstr;
using testing::nginxServer;
using testing::scriptedReply;
using testing::scriptedServer;
using testing::tempDir;
using testing::writeFile;

// Content-Length is the body's own size, so even a body of cut JSON is a complete HTTP answer. The
// "unexpected EOF" below therefore comes from the JSON reader and not from the transfer.
scriptedReply withStatus(int status, const std::string& body) {
  return {"HTTP/1.1 " + std::to_string(status) +
              " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
          false};
}

// nginx's access log once it holds line, which nginx writes only just after
// the answer has gone out; after a few seconds, whatever it holds.
std::string logOnceWritten(const nginxServer& server, const std::string& line) {
  // Only the sleeps are counted: up to 500 looks, 10 ms apart, with an early return at the first
  // hit.
  for (int waited = 0; waited < 5000; waited += 10) {
    std::string log = server.accessLog();
    if (log.find(line) != std::string::npos) return log;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return server.accessLog();
}

TEST(LoadReleases, FillsTheIndexFromTheServer) {
  tempDir root;
  ::mkdir((root / "releases").c_str(), 0755);
  writeFile(
      root / "releases/releases.json",
      R"({"database": [{"version": "7", "release": 7, "date": "2025-10-02", "file": "db/7.kydb"}]})");
  // Declared after root and so destroyed before it: the directory outlives the server that reads
  // from it.
  nginxServer server(root.path());
  httpClient client;
  releases index;
  // Success has an empty text. Comparing texts, rather than asking whether it failed, prints the
  // message when the test breaks.
  ASSERT_EQ(loadReleases(client, httpAddress(server.url()), index).text(), "");
  ASSERT_EQ(index.Database.size(), 1u);
  EXPECT_EQ(index.Database[0].File, "db/7.kydb");
  EXPECT_TRUE(index.Firmware.empty());

  // The pieces are joined as text: a trailing slash gives two.
  releases again;
  EXPECT_EQ(loadReleases(client, httpAddress(server.url() + "/"), again).text(), "");
  EXPECT_THAT(logOnceWritten(server, "GET //releases/releases.json 200"),
              HasSubstr("GET //releases/releases.json 200"));
}

TEST(LoadReleases, ReturnsOnceTheIndexIsReadThoughTheServerStalls) {
  // The header promises 100000 bytes but only the 18 of the JSON value arrive. loadReleases has to
  // return at the closing brace, as waiting for the rest would hang here.
  scriptedServer server([](const std::string&) {
    return scriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{\"firmware\": [{}]}",
                         true};
  });
  httpClient client;
  releases index;
  EXPECT_EQ(loadReleases(client, httpAddress(server.url()), index).text(), "");
  EXPECT_EQ(index.Firmware.size(), 1u);
}

TEST(LoadReleases, FailsWithALineForTheUser) {
  // The reply is captured by value because withStatus returns a temporary, gone by the time a
  // request calls the handler.
  const auto answering = [](const scriptedReply& reply) {
    return [reply](const std::string&) { return reply; };
  };
  scriptedServer empty(answering(withStatus(200, "")));
  scriptedServer cut(answering(withStatus(200, R"({"firmware": [)")));
  scriptedServer wrong(answering(withStatus(200, R"({"firmware": [{"release": "1"}]})")));
  scriptedServer failing(answering(withStatus(500, R"({"error": "overloaded"})")));
  scriptedServer missing(answering(withStatus(404, "<html>not found</html>")));
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  struct {
    std::string base;
    std::string want;
  } cases[] = {
      {empty.url(), "bad releases.json: EOF"},
      {cut.url(), "bad releases.json: unexpected EOF"},
      {wrong.url(), "bad releases.json: cannot read string into release.Release (int64)"},
      {failing.url(), "bad releases.json: " + failing.url() + "/releases/releases.json: HTTP 500"},
      {missing.url(), "bad releases.json: " + missing.url() + "/releases/releases.json: HTTP 404"},
      {refused, "cannot reach the update server: Get \"" + refused +
                    "/releases/releases.json\": failed to connect to 127.0.0.1 port " +
                    refused.substr(refused.rfind(':') + 1) + ": connection refused"},
      {"ftp://example.com",
       "cannot reach the update server: Get "
       "\"ftp://example.com/releases/releases.json\": unsupported protocol "
       "scheme \"ftp\""},
  };
  // Each case gets its own client and an empty index, so no connection or release carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    httpClient client;
    releases index;
    const error err = loadReleases(client, httpAddress(c.base), index);
    EXPECT_TRUE(err.failed());
    EXPECT_EQ(err.text(), c.want);
  }
}

}  // namespace
}  // namespace kyp
