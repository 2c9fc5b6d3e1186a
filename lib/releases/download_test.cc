/*
 * Runs download against local servers and compares the path or error it gives, the text it prints
 * and what is left on disk. Most tests serve a directory tree through nginx and save into a
 * second, separate directory, so that served and saved files can't be mixed up. A scripted server
 * stands in where the body has to break off early, and a port without a server where the request
 * itself has to fail.
 */
#include "releases/download.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/nginx_server.h"
#include "support/scripted_server.h"
#include "support/stdout_capture.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

using ::testing::HasSubstr;
using testing::nginxOptions;
using testing::nginxServer;
using testing::slurp;
using testing::tempDir;
using testing::writeFile;

struct outcome {
  std::string path;  // or "error: <text>"
  std::string out;   // what went to standard output
};

// Flattens one download into two strings that a test can compare. The capture begins before the
// call and is read right after it, so out holds what was printed on failure as well as on success.
// Each call has a client of its own, so no client state carries over between cases.
outcome run(const std::string& baseUrl, const std::string& file, const std::string& dir) {
  httpClient client;
  testing::stdoutCapture capture;
  result<std::string> r = download(client, httpAddress(baseUrl), file, dir);
  const std::string out = capture.text();
  return {r.ok() ? r.value() : "error: " + r.err().text(), out};
}

class Download : public ::testing::Test {
 protected:
  Download() {
    std::filesystem::create_directories(root_ / "releases/fw");
    writeFile(root_ / "index.html", "root page");
    // Answers a request for the directory itself with 200. The names "" and "fw/.." both lead
    // there, and without a page they would fail on the status before reaching the open that their
    // cases are about.
    writeFile(root_ / "releases/index.html", "releases page");
  }
  std::string root(const std::string& name) const { return root_ / name; }

  tempDir root_;
  tempDir dir_;
};

TEST_F(Download, SavesTheLastElementOfFileInDirAndCountsDecodedKilobytes) {
  // The sizes lie around the rounding: 1024 bytes are the least that print as 1 KB, 1023 still
  // print as 0.
  writeFile(root("releases/fw/kyp-fw-2.bin"), std::string(1024, 'f'));
  writeFile(root("releases/empty.bin"), "");
  writeFile(root("releases/small.bin"), std::string(1023, 's'));
  writeFile(root("releases/notes.txt"), std::string(4096, 'n'));
  // This lies above releases, where "../x.bin" leads on the server; the saved copy must still land
  // in dir_.
  writeFile(root("x.bin"), "outside");
  nginxServer server(root_.path());
  const std::string base = server.url();
  struct {
    const char* file;
    const char* saved;
    std::string content;
    const char* kb;
  } cases[] = {
      {"fw/kyp-fw-2.bin", "kyp-fw-2.bin", std::string(1024, 'f'), "1"},
      {"empty.bin", "empty.bin", "", "0"},
      {"small.bin", "small.bin", std::string(1023, 's'), "0"},
      {"notes.txt", "notes.txt", std::string(4096, 'n'), "4"},  // sent gzipped
      {"../x.bin", "x.bin", "outside", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The "/./" at the end must be gone from the returned path, which is compared with the plain
    // one.
    const outcome o = run(base, c.file, dir_.path() + "/./");
    EXPECT_EQ(o.path, dir_ / c.saved);
    EXPECT_EQ(slurp(dir_ / c.saved), c.content);
    EXPECT_EQ(o.out, "  downloading " + base + "/releases/" + c.file + "\u2026\n  downloaded " +
                         std::filesystem::path(c.file).filename().string() + " (" + c.kb +
                         " KB)\n");
  }
  // Shows that the transfer really was compressed, so the 4 KB above counts the 4096 decoded bytes
  // and not the fewer that were sent.
  EXPECT_THAT(server.accessLog(), HasSubstr("GET /releases/notes.txt 200 [gzip]"));
  // One file for each of the five cases and nothing else, so no "fw" directory was made either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 5);
}

TEST_F(Download, TruncatesAFileOfTheSameName) {
  writeFile(root("releases/a.bin"), "new");
  // Longer than the new content on purpose: without truncation, 21 of its 24 bytes would remain
  // after "new".
  writeFile(dir_ / "a.bin", "an older and longer file");
  nginxServer server(root_.path());
  EXPECT_EQ(run(server.url(), "a.bin", dir_.path()).path, dir_ / "a.bin");
  EXPECT_EQ(slurp(dir_ / "a.bin"), "new");
}

TEST_F(Download, FailsOnAnyStatusButOk) {
  nginxServer server(root_.path(),
                     nginxOptions{.Tls = false,
                                  .Locations = "location = /releases/204 { return 204; }\n"
                                               "location = /releases/206 { return 206 x; }\n"
                                               "location = /releases/304 { return 304; }\n"
                                               "location = /releases/302 { return 302; }\n"});
  // The first three names double as the status expected, since each location returns its own
  // number; missing.bin matches no location or file and gives 404.
  for (const std::string file : {"204", "206", "304", "missing.bin"}) {
    SCOPED_TRACE(file);
    const std::string address = server.url() + "/releases/" + file;
    const outcome o = run(server.url(), file, dir_.path());
    EXPECT_EQ(o.path, "error: " + address + ": HTTP " + (file == "missing.bin" ? "404" : file));
    EXPECT_EQ(o.out, "  downloading " + address + "\u2026\n");
  }
  // Not even an empty file may remain, which holds because the status is checked before the open.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(Download, ATargetThatCannotBeCreatedFails) {
  nginxServer server(root_.path());
  // The last element of "fw/.." is "..", so the cleaned target is the parent of dir_, a directory
  // that can't be opened for writing.
  const std::string parent = std::filesystem::path(dir_.path()).parent_path();
  struct {
    const char* file;
    std::string dir;
    std::string want;
  } cases[] = {
      {"", dir_.path(), "open " + dir_.path() + ": is a directory"},
      {"fw/..", dir_.path(), "open " + parent + ": is a directory"},
      {"index.html", dir_ / "missing",
       "open " + dir_ / "missing/index.html" + ": no such file or directory"},
      {"index.html", dir_ / "\x1b[2J\xc2\x9b",
       "open " + dir_ / "\\x1b[2J\\u009b/index.html" + ": no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The page is served with 200 in each case, so the error comes from the open, after the first
    // line was printed.
    const outcome o = run(server.url(), c.file, c.dir);
    EXPECT_EQ(o.path, "error: " + c.want);
    EXPECT_EQ(o.out, "  downloading " + server.url() + "/releases/" + c.file + "\u2026\n");
  }
}

TEST_F(Download, AFailedCopyLeavesThePartialFileAndPrintsNoMore) {
  // Announces 10000 bytes but sends only the 7 of "partial", so the client sees the body end too
  // soon.
  testing::scriptedServer server([](const std::string&) {
    return testing::scriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\npartial", false};
  });
  const outcome cut = run(server.url(), "a.bin", dir_.path());
  EXPECT_EQ(cut.path, "error: unexpected EOF");
  EXPECT_EQ(cut.out, "  downloading " + server.url() + "/releases/a.bin\u2026\n");
  // The piece that did arrive was written before the next read failed, and nothing removes it.
  EXPECT_EQ(slurp(dir_ / "a.bin"), "partial");

  // A write that fails: the device that is always full.
  const outcome full = run(server.url(), "full", "/dev");
  // The same short body is served here, but its first piece is written before the next is read, so
  // the write error comes first.
  EXPECT_EQ(full.path, "error: write /dev/full: no space left on device");
}

TEST_F(Download, GivesTheClientsError) {
  const std::string base = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  const outcome o = run(base, "a.bin", dir_.path());
  // Only the start is compared, as the reason after it comes from the failed connection.
  EXPECT_THAT(o.path, HasSubstr("error: Get \"" + base + "/releases/a.bin\": "));
  EXPECT_EQ(o.out, "  downloading " + base + "/releases/a.bin\u2026\n");
}

}  // namespace
}  // namespace kyp
