// The built kyp-update against release indexes that would make it take
// memory without end or crash: deep nesting, a long text it keeps, a huge
// string it skips, each served in gzip form, some under an address-space limit
// lower than the body. Each run ends with the one right line and status 1,
// never a signal. No device is needed: a run that reads its index goes on to
// the download, which the server refuses.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/gzip_repeats.h"
#include "support/process.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxDepth = 10000;
// Well above what a run needs, well below the bodies that must not be held.
constexpr size_t kLimitBytes = size_t{256} << 20;
constexpr size_t kBigText = size_t{400} << 20;

const std::string kPublished =
    R"("database": [{"date": "2026-12-01", "file": "db/kyp-db-1.kydb"}])";
const std::string kRefusedDownload = "error: download: URL/releases/db/kyp-db-1.kydb: HTTP 404\n";
const std::string kDepthError =
    "error: bad releases.json: invalid character '[' exceeded max depth\n";

// An update run against a server whose index is the gzip body, under the
// address-space limit where limited; the port doesn't exist.
processResult run(const std::string& gzipBody, bool limited, std::string* url) {
  scriptedServer server([&](const std::string& head) {
    if (!head.starts_with("GET /releases/releases.json ")) {
      return scriptedReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    }
    return scriptedReply{"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                         std::to_string(gzipBody.size()) + "\r\nConnection: close\r\n\r\n" +
                         gzipBody};
  });
  *url = server.url();
  tempDir work;
  fs::create_directories(work / "tmp");
  std::vector<std::string> argv;
  if (limited) argv = {"/usr/bin/prlimit", "--as=" + std::to_string(kLimitBytes)};
  argv.insert(argv.end(),
              {builtProgram("kyp-update"), "-port", work / "no-kyp", "-url", server.url()});
  return runProcess(argv, {.setEnv = {"TMPDIR=" + work / "tmp"}, .cwd = work.path()});
}

TEST(HostileIndex, EndsWithOneLineAndNeverASignal) {
  struct {
    const char* name;
    std::vector<repeat> body;
    bool limited;      // under an address-space limit of kLimitBytes
    std::string want;  // standard error, with URL for the server's address
  } cases[] = {
      {"10,000 levels read",
       {{R"({"x": )"}, {"[", kMaxDepth - 1}, {"]", kMaxDepth - 1}, {", " + kPublished + "}"}},
       false,
       kRefusedDownload},
      {"10,001 levels fail at the bracket that opens the last",
       {{R"({"x": )"}, {"[", kMaxDepth}, {"]", kMaxDepth}, {", " + kPublished + "}"}},
       false,
       kDepthError},
      {"10,001 brackets and the end fail as too deep, not as a top-level array",
       {{"[", kMaxDepth + 1}},
       false,
       kDepthError},
      {"300 million brackets under a memory limit",
       {{R"({"x": )"}, {"[", 300'000'000}},
       true,
       kDepthError},
      {"a long text that the run keeps, under a memory limit",
       {{R"({"database": [{"date": "2026-12-01", "file": ")"}, {"a", kBigText}, {"\"}]}"}},
       true,
       "error: bad releases.json: file is longer than 65536 bytes\n"},
      {"a long string under an unknown key, under a memory limit",
       {{R"({"notes": ")"}, {"a", kBigText}, {"\", " + kPublished + "}"}},
       true,
       kRefusedDownload},
      {"a long list of releases not kept, under a memory limit",
       {{R"({"database": [)"},
        {R"({"version": "1", "release": 1, "date": "2026-01-01", "file": "db/old.kydb"},)",
         5'000'000},
        {R"({"date": "2026-12-01", "file": "db/kyp-db-1.kydb"}]})"}},
       true,
       kRefusedDownload},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef KYP_ASAN
    if (c.limited) continue;  // AddressSanitizer reserves more address space than the limit
#endif
    std::string url;
    const processResult r = run(gzippedRepeats(c.body), c.limited, &url);
    std::string want = c.want;
    if (const size_t at = want.find("URL"); at != std::string::npos) want.replace(at, 3, url);
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
}  // namespace kyp::testing
