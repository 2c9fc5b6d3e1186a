/*
 * Runs fetchReleases over HTTP against nginx serving a real file and against scripted servers that
 * send fixed raw replies. Successful fetches run in the test process and are judged by the index
 * they fill. Failures end the process, so each one runs in a child and is judged by its exit code
 * and its whole standard error text.
 */
#include "sources/release_index.h"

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

// A pattern that matches exactly text on standard error.
std::string exactly(const std::string& text) {
  std::string pattern = "^";
  for (char c : text) {
    // The death test searches for its pattern anywhere in the output, so the anchors are what
    // refuse extra text. Escaping keeps the dots of an address literal: "a.b" becomes "^a\.b$".
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// Content-Length is the body's true size, so a body with cut-off JSON is still a complete HTTP
// answer and the error comes from the parse, not the transfer.
scriptedReply withStatus(int status, const std::string& body) {
  return {"HTTP/1.1 " + std::to_string(status) +
              " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
          false};
}

// The dying child is forked, so that it sees the servers made here (a re-run
// child would get servers on other ports); their threads wait in poll at that
// moment and hold no lock the child could need.
class FetchReleases : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(FetchReleases, FillsTheIndexFromTheServer) {
  tempDir root;
  ::mkdir((root / "releases").c_str(), 0755);
  writeFile(
      root / "releases/releases.json",
      R"({"database": [{"version": "7", "release": 7, "date": "2025-10-02", "file": "db/7.kydb"}]})");
  nginxServer server(root.path());
  httpClient client;
  releases index;
  fetchReleases(client, server.url(), index);
  // An assertion that stops the test, because the next line indexes the first element.
  ASSERT_EQ(index.Database.size(), 1u);
  EXPECT_EQ(index.Database[0].File, "db/7.kydb");
  EXPECT_TRUE(index.Firmware.empty());

  // The pieces are joined as text: a trailing slash gives two.
  releases again;
  fetchReleases(client, server.url() + "/", again);
  EXPECT_THAT(server.accessLog(), HasSubstr("GET //releases/releases.json 200"));
}

TEST_F(FetchReleases, ReturnsOnceTheIndexIsReadThoughTheServerStalls) {
  // Promises 100000 bytes but sends 18. The parser stops at the closing brace of the index, so the
  // fetch returns without waiting for the rest.
  scriptedServer server([](const std::string&) {
    return scriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{\"firmware\": [{}]}",
                         true};
  });
  httpClient client;
  releases index;
  fetchReleases(client, server.url(), index);
  EXPECT_EQ(index.Firmware.size(), 1u);
}

TEST_F(FetchReleases, EndsTheRunOnAnyFailure) {
  const auto answering = [](scriptedReply reply) {
    // Captured by value, since the returned handler outlives the parameter.
    return [reply](const std::string&) { return reply; };
  };
  scriptedServer empty(answering(withStatus(200, "")));
  scriptedServer cut(answering(withStatus(200, R"({"firmware": [)")));
  scriptedServer wrong(answering(withStatus(200, R"({"firmware": [{"release": "1"}]})")));
  scriptedServer failing(answering(withStatus(500, R"({"error": "overloaded"})")));
  scriptedServer missing(answering(withStatus(404, "<html>not found</html>")));
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  // Each want leaves out the "error: " prefix and the final newline, which the loop adds. An empty
  // body gives "EOF"; one that breaks off inside the list gives "unexpected EOF".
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // The client and index are made inside the statement, so they exist only in the child. A fetch
    // that returned instead of exiting would fail the case.
    EXPECT_EXIT(
        {
          httpClient client;
          releases index;
          fetchReleases(client, c.base, index);
        },
        ::testing::ExitedWithCode(1), exactly("error: " + c.want + "\n"));
  }
}

}  // namespace
}  // namespace kyp
