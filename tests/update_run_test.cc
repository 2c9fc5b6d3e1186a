// The update run of the built kyp-update, end to end: the updater copied into a
// directory of its own (so bundles can lie next to it), the device simulator on
// a pseudo-terminal, nginx publishing a release index, and TMPDIR pointing at a
// directory of the test's.

#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/nginx_server.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/scripted_server.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

const std::string kClosing = "all updates applied. Your KYP is restarting with the latest data.\n";
const std::string kNothing = "no updates published yet — nothing to do.\n";
// Nothing listens here: a run that needs the server fails at once.
const std::string kUnreachable = "http://127.0.0.1:9";

// What send prints for a bundle of size bytes that the simulator accepts,
// with its progress figures as written ("\r  81%\r  100%").
std::string sent(const std::string& name, size_t size, const std::string& progress) {
  return "  sending " + name + " (" + std::to_string(size / 1024) + " KB)…\n" + progress +
         "\n  device accepted (" + std::to_string(size) + " bytes); restarting\n";
}

std::string downloaded(const std::string& url, const std::string& file, size_t size) {
  return "  downloading " + url + "/releases/" + file + "…\n  downloaded " +
         fs::path(file).filename().string() + " (" + std::to_string(size / 1024) + " KB)\n";
}

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? buf : path;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

// Notes whatever is made in a directory while it lives, even where it is gone
// again by the time anyone looks.
class creationWatch {
 public:
  explicit creationWatch(const std::string& dir) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, dir.c_str(), IN_CREATE) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~creationWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  creationWatch(const creationWatch&) = delete;
  creationWatch& operator=(const creationWatch&) = delete;

  bool watching() const { return fd_ >= 0; }
  // The names of what was made in the directory so far, a directory's with a
  // "/" after it.
  std::vector<std::string> created() const {
    std::vector<std::string> names;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = ::read(fd_, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        names.push_back(std::string(e->name) + (e->mask & IN_ISDIR ? "/" : ""));
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return names;
  }

 private:
  int fd_;
};

class UpdateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"app", "www", "www/releases", "tmp", "cwd"}) {
      fs::create_directories(work_ / d);
    }
    installUpdater(work_ / "app");
  }

  // Copies the built updater into dir; gives its path.
  std::string installUpdater(const std::string& dir) {
    std::string exe = dir + "/kyp-update";
    fs::copy_file(builtProgram("kyp-update"), exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_all);
    updater_ = exe;
    return exe;
  }

  void publish(const std::string& index) { writeFile(work_ / "www/releases/releases.json", index); }
  void putRelease(const std::string& file, const std::string& data) {
    fs::create_directories(fs::path(work_ / ("www/releases/" + file)).parent_path());
    writeFile(work_ / ("www/releases/" + file), data);
  }
  void putLocal(const std::string& name, const std::string& data) {
    writeFile(work_ / ("app/" + name), data);
  }

  processResult run(const std::string& url, const std::string& exe = "") {
    return runProcess({exe.empty() ? updater_ : exe, "-port", sim_.port(), "-url", url},
                      {.setEnv = {"TMPDIR=" + tmp()}, .cwd = work_ / "cwd"});
  }

  std::string tmp() const { return work_ / "tmp"; }
  std::string appDir() const { return realPath(work_ / "app"); }
  // The lines before the first row: banner, port, search directory, the bundles
  // found there, and the source line where one is printed ("" for none).
  std::string head(const std::string& found, const std::string& sourceLine,
                   const std::string& url) const {
    return "Quorvel KYP updater\ndevice port: " + sim_.port() +
           "\nlooking for update files next to the updater (" + appDir() + ")…\n" + found +
           (sourceLine.empty() ? "" : sourceLine + url + "\n");
  }

  tempDir work_;
  simulator sim_;
  std::string updater_;
};

const std::string kDownloadingLatest = "  no update files found — downloading the latest from ";
const std::string kDownloadingRest = "  downloading the rest from ";

// The whole road of a run with nothing local and both kinds published: the
// newest of each list downloaded and sent in order, the pause before the second
// send only, the scratch directory gone at the end.
TEST_F(UpdateRun, DownloadsAndSendsTheNewestOfBothKinds) {
  const std::string db = sampleBytes(5000, 'd'), fw = sampleBytes(9000, 'f');
  putRelease("db/kyp-db-2026-12-01.kydb", db);
  putRelease("fw/kyp-fw-3.2.0.bin", fw);
  putRelease("fw/kyp-fw-3.1.0.bin", "old");
  publish(R"({"firmware": [
      {"version": "3.1.0", "release": 31, "date": "2026-10-01", "file": "fw/kyp-fw-3.1.0.bin"},
      {"version": "3.2.0", "release": 32, "date": "2026-11-20", "file": "fw/kyp-fw-3.2.0.bin"}],
    "database": [
      {"version": "db7", "release": 7, "date": "2026-12-01", "file": "db/kyp-db-2026-12-01.kydb"}]})");
  nginxServer server(work_ / "www");

  const processResult r = run(server.url());

  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, head("", kDownloadingLatest, server.url()) +
                       "updating hazard database (2026-12-01)…\n" +
                       downloaded(server.url(), "db/kyp-db-2026-12-01.kydb", db.size()) +
                       sent("kyp-db-2026-12-01.kydb", db.size(), "\r  81%\r  100%") +
                       "updating firmware (2026-11-20)…\n" +
                       downloaded(server.url(), "fw/kyp-fw-3.2.0.bin", fw.size()) +
                       "  waiting for the device to restart…\n" +
                       sent("kyp-fw-3.2.0.bin", fw.size(), "\r  45%\r  91%\r  100%") + kClosing);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sim_.bundle(1), db);
  EXPECT_EQ(sim_.bundle(2), fw);
  EXPECT_FALSE(sim_.hasBundle(3));
  EXPECT_TRUE(entries(tmp()).empty());

  // From the device's acceptance of the first bundle to the second header:
  // the 6 s restart pause, then the 3 s settling pause of the upload.
  const auto oks = sim_.events("sent"), headers = sim_.events("header");
  ASSERT_EQ(headers.size(), 2u);
  std::vector<double> acceptances;
  for (const auto& e : oks) {
    if (e.Detail.rfind("#KYPOK", 0) == 0) acceptances.push_back(e.Time);
  }
  ASSERT_EQ(acceptances.size(), 2u);
  const double gap = headers[1].Time - acceptances[0];
  EXPECT_GE(gap, 9.0);
  EXPECT_LT(gap, 14.0);
}

// Local bundles win, chosen by name order; with both local the server is never
// asked, so an unreachable one does no harm. The run makes its scratch
// directory all the same, and removes it again at its end.
TEST_F(UpdateRun, BothLocalNeedsNoNetwork) {
  putLocal("kyp-db-9.kydb", sampleBytes(100, '9'));
  putLocal("kyp-db-10.kydb", sampleBytes(100, '1'));
  putLocal("old-kyp-fw-1.bin", sampleBytes(4097, 'o'));
  putLocal("kyp-fw-9.bin", sampleBytes(10, 'n'));
  putLocal("KYP-FW-99.BIN", "x");
  const creationWatch tmpWatch(tmp());
  ASSERT_TRUE(tmpWatch.watching());

  const processResult r = run(kUnreachable);

  EXPECT_EQ(r.out, head("  found kyp-db-9.kydb\n  found old-kyp-fw-1.bin\n", "", "") +
                       "updating hazard database (local file)…\n" +
                       sent("kyp-db-9.kydb", 100, "\r  100%") +
                       "updating firmware (local file)…\n" +
                       "  waiting for the device to restart…\n" +
                       sent("old-kyp-fw-1.bin", 4097, "\r  99%\r  100%") + kClosing);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sim_.bundle(1), sampleBytes(100, '9'));
  EXPECT_EQ(sim_.bundle(2), sampleBytes(4097, 'o'));
  const std::vector<std::string> made = tmpWatch.created();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(std::regex_match(made[0], std::regex("kyp-update[0-9]+/"))) << made[0];
  EXPECT_TRUE(entries(tmp()).empty());
}

// With one kind local and the other published, the local bundle is sent even
// though the server publishes its kind too; only the other kind is downloaded.
TEST_F(UpdateRun, ALocalBundleWinsOverAPublishedOneOfItsKind) {
  const std::string local = sampleBytes(1500, 'l'), published = sampleBytes(1500, 'p');
  const std::string fw = sampleBytes(6000, 'f');
  putLocal("kyp-db-1.kydb", local);
  putRelease("kyp-db-2.kydb", published);
  putRelease("kyp-fw-2.bin", fw);
  publish(R"({"database": [{"date": "2026-04-04", "file": "kyp-db-2.kydb"}],
              "firmware": [{"date": "2026-04-05", "file": "kyp-fw-2.bin"}]})");
  nginxServer server(work_ / "www");

  const processResult r = run(server.url());

  EXPECT_EQ(r.out, head("  found kyp-db-1.kydb\n", kDownloadingRest, server.url()) +
                       "updating hazard database (local file)…\n" +
                       sent("kyp-db-1.kydb", local.size(), "\r  100%") +
                       "updating firmware (2026-04-05)…\n" +
                       downloaded(server.url(), "kyp-fw-2.bin", fw.size()) +
                       "  waiting for the device to restart…\n" +
                       sent("kyp-fw-2.bin", fw.size(), "\r  68%\r  100%") + kClosing);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sim_.bundle(1), local);
  EXPECT_EQ(sim_.bundle(2), fw);
  EXPECT_FALSE(sim_.hasBundle(3));
}

// One local bundle still needs the index; without the server nothing is sent,
// not even the local bundle.
TEST_F(UpdateRun, AnUnreachableServerEndsTheRunBeforeAnySend) {
  putLocal("kyp-db-1.kydb", "db");
  const processResult r = run(kUnreachable);
  EXPECT_EQ(r.out, head("  found kyp-db-1.kydb\n", kDownloadingRest, kUnreachable));
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("error: cannot reach the update server: Get \"http://127\\.0\\.0\\.1:9/"
                        "releases/releases\\.json\": .+\n")))
      << r.err;
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(sim_.events("header").empty());
  EXPECT_TRUE(entries(tmp()).empty());
}

TEST_F(UpdateRun, EmptyListsPublishNothing) {
  publish(R"({"firmware": [], "database": null})");
  nginxServer server(work_ / "www");
  const processResult r = run(server.url());
  EXPECT_EQ(r.out, head("", kDownloadingLatest, server.url()) + kNothing);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sim_.events("header").empty());
  EXPECT_TRUE(entries(tmp()).empty());
}

// A row without a release is skipped silently, and the first bundle sent gets
// no pause even where it is the firmware.
TEST_F(UpdateRun, OnlyFirmwarePublishedIsSentWithoutAPause) {
  putRelease("kyp-fw-2.bin", sampleBytes(2048, 'w'));
  publish(R"({"firmware": [{"date": "2026-01-01", "file": "kyp-fw-2.bin"}]})");
  nginxServer server(work_ / "www");
  const processResult r = run(server.url());
  EXPECT_EQ(r.out, head("", kDownloadingLatest, server.url()) +
                       "updating firmware (2026-01-01)…\n" +
                       downloaded(server.url(), "kyp-fw-2.bin", 2048) +
                       sent("kyp-fw-2.bin", 2048, "\r  100%") + kClosing);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sim_.bundle(1), sampleBytes(2048, 'w'));
}

// Where the picked release states its size or sha256, the download is held to
// it before anything is sent: a changed byte or a wrong size ends the run in one
// line with nothing on the wire; a digest in capitals is the same digest.
TEST_F(UpdateRun, ADownloadIsHeldToTheIndexsSizeAndDigest) {
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const std::string abd = "a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9";
  std::string upper = abc;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct {
    const char* name;
    std::string served;
    std::string fields;
    std::string err;
  } cases[] = {
      {"a changed byte", "abd", R"("size": 3, "sha256": ")" + abc + "\"",
       "error: download: kyp-fw-2.bin: sha256 " + abd + ", but the index says " + abc + "\n"},
      {"a wrong size, named before the digest", "abcd", R"("size": 3, "sha256": ")" + abc + "\"",
       "error: download: kyp-fw-2.bin: size 4, but the index says 3\n"},
      {"a size alone", "ab", R"("size": 3)",
       "error: download: kyp-fw-2.bin: size 2, but the index says 3\n"},
      {"a digest in capitals", "abc", R"("size": 3, "sha256": ")" + upper + "\"", ""},
  };
  nginxServer server(work_ / "www");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    putRelease("fw/kyp-fw-2.bin", c.served);
    publish(R"({"firmware": [{"date": "2026-01-01", "file": "fw/kyp-fw-2.bin", )" + c.fields +
            "}]}");
    const processResult r = run(server.url());
    const std::string before = head("", kDownloadingLatest, server.url()) +
                               "updating firmware (2026-01-01)…\n" +
                               downloaded(server.url(), "fw/kyp-fw-2.bin", c.served.size());
    EXPECT_EQ(r.err, c.err);
    if (c.err.empty()) {
      EXPECT_EQ(r.out, before + sent("kyp-fw-2.bin", 3, "\r  100%") + kClosing);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(sim_.bundle(1), "abc");
    } else {
      EXPECT_EQ(r.out, before);
      EXPECT_EQ(r.status, 1);
      EXPECT_FALSE(sim_.hasBundle(1));
    }
  }
}

// A failed download after a send: the hazard database stays applied and the
// scratch directory stays behind with what was downloaded into it.
TEST_F(UpdateRun, AFailedFirmwareDownloadLeavesTheScratchDirectory) {
  const std::string db = sampleBytes(3000, 'a');
  putRelease("kyp-db-5.kydb", db);
  publish(R"({"database": [{"date": "2026-02-02", "file": "kyp-db-5.kydb"}],
              "firmware": [{"date": "2026-02-03", "file": "missing/kyp-fw-5.bin"}]})");
  nginxServer server(work_ / "www");
  const processResult r = run(server.url());
  EXPECT_EQ(r.out, head("", kDownloadingLatest, server.url()) +
                       "updating hazard database (2026-02-02)…\n" +
                       downloaded(server.url(), "kyp-db-5.kydb", db.size()) +
                       sent("kyp-db-5.kydb", db.size(), "\r  100%") +
                       "updating firmware (2026-02-03)…\n" + "  downloading " + server.url() +
                       "/releases/missing/kyp-fw-5.bin…\n");
  EXPECT_EQ(r.err,
            "error: download: " + server.url() + "/releases/missing/kyp-fw-5.bin: HTTP 404\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(sim_.bundle(1), db);
  const auto left = entries(tmp());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(std::regex_match(left[0], std::regex("kyp-update[0-9]+")));
  EXPECT_EQ(slurp(tmp() + "/" + left[0] + "/kyp-db-5.kydb"), db);
}

// A directory with the greatest matching name is chosen like a file; the send
// then fails on it before the port is opened.
TEST_F(UpdateRun, ADirectoryNamedLikeABundleFailsTheSend) {
  fs::create_directory(work_ / "app/kyp-fw-9.bin");
  putLocal("kyp-fw-1.bin", "fw");
  publish("null");
  nginxServer server(work_ / "www");
  const processResult r = run(server.url());
  EXPECT_EQ(r.out, head("  found kyp-fw-9.bin\n", kDownloadingRest, server.url()) +
                       "updating firmware (local file)…\n");
  EXPECT_EQ(r.err, "error: read " + appDir() + "/kyp-fw-9.bin: is a directory\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(sim_.events("header").empty());
}

// Started through a symbolic link in another directory, the updater looks next
// to its real file, and that directory is taken literally even where its name
// holds pattern characters.
TEST_F(UpdateRun, LooksNextToTheRealExecutableTakenLiterally) {
  const std::string odd = work_ / "up[1]*date";
  fs::create_directories(odd);
  fs::create_directories(work_ / "up1-date");  // what "up[1]*date" would match as a pattern
  writeFile(work_ / "up1-date/kyp-db-7.kydb", "wrong");
  const std::string exe = installUpdater(odd);
  writeFile(odd + "/kyp-db-3.kydb", "right");
  fs::create_directories(work_ / "links");
  fs::create_symlink(exe, work_ / "links/kyp-update");
  publish("null");
  nginxServer server(work_ / "www");

  const processResult r = run(server.url(), work_ / "links/kyp-update");

  EXPECT_EQ(r.out, "Quorvel KYP updater\ndevice port: " + sim_.port() +
                       "\nlooking for update files next to the updater (" + realPath(odd) +
                       ")…\n  found kyp-db-3.kydb\n" + kDownloadingRest + server.url() + "\n" +
                       "updating hazard database (local file)…\n" +
                       sent("kyp-db-3.kydb", 5, "\r  100%") + kClosing);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sim_.bundle(1), "right");
}

// Where no scratch directory can be made, a download ends the run before
// anything is fetched, and nothing lands in the working directory; a run with
// every bundle local has no need of the directory and completes.
TEST_F(UpdateRun, AScratchDirectoryThatCantBeMadeFailsOnlyADownload) {
  const auto runWithoutTmp = [&](const std::string& url) {
    return runProcess({updater_, "-port", sim_.port(), "-url", url},
                      {.setEnv = {"TMPDIR=" + (work_ / "no-such-dir")}, .cwd = work_ / "cwd"});
  };
  putRelease("kyp-db-1.kydb", "db");
  publish(R"({"database": [{"date": "2026-03-03", "file": "kyp-db-1.kydb"}]})");
  nginxServer server(work_ / "www");
  const processResult download = runWithoutTmp(server.url());
  EXPECT_EQ(download.out, head("", kDownloadingLatest, server.url()) +
                              "updating hazard database (2026-03-03)…\n");
  EXPECT_TRUE(std::regex_match(
      download.err,
      std::regex("error: download: mkdir .*/no-such-dir/kyp-update[0-9]+: no such file or "
                 "directory\n")))
      << download.err;
  EXPECT_EQ(download.status, 1);
  EXPECT_TRUE(entries(work_ / "cwd").empty());
  EXPECT_TRUE(sim_.events("header").empty());

  putLocal("kyp-db-1.kydb", "db");
  putLocal("kyp-fw-1.bin", "fw");
  const processResult local = runWithoutTmp(kUnreachable);
  EXPECT_EQ(local.err, "");
  EXPECT_EQ(local.status, 0);
  EXPECT_TRUE(local.out.ends_with(kClosing)) << local.out;
  EXPECT_EQ(sim_.bundle(2), "fw");
}

// A server may send its answers with Content-Encoding: deflate (zlib data)
// though only gzip was asked for: the index and the release are read all the
// same, and the device gets the release as published.
TEST_F(UpdateRun, ReadsAnswersSentWithTheDeflateEncoding) {
  const std::string db = sampleBytes(5000, 'z');
  const std::string index = R"({"database": [{"date": "2026-08-08", "file": "kyp-db-8.kydb"}]})";
  scriptedServer server([&](const std::string& request) {
    const std::string body =
        zlibCompressed(request.starts_with("GET /releases/releases.json ") ? index : db);
    return scriptedReply{"HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
  });
  const processResult r = run(server.url());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, head("", kDownloadingLatest, server.url()) +
                       "updating hazard database (2026-08-08)…\n" +
                       downloaded(server.url(), "kyp-db-8.kydb", db.size()) +
                       sent("kyp-db-8.kydb", db.size(), "\r  81%\r  100%") + kClosing);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sim_.bundle(1) == db) << "the device received other bytes";
}

// An interim answer (1xx) before the real one, for the index and for the
// release alike, is passed over: the run goes on with the 200 that follows.
TEST_F(UpdateRun, InterimAnswersBeforeTheRealOneArePassedOver) {
  const std::string db = sampleBytes(3000, 'e');
  const std::string index = R"({"database": [{"date": "2026-09-09", "file": "kyp-db-9.kydb"}]})";
  scriptedServer server([&](const std::string& request) {
    const std::string& body = request.starts_with("GET /releases/releases.json ") ? index : db;
    scriptedReply reply = okReply(body);
    reply.Interim =
        "HTTP/1.1 103 Early Hints\r\nLink: </releases/kyp-db-9.kydb>; rel=preload\r\n\r\n";
    return reply;
  });
  const processResult r = run(server.url());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, head("", kDownloadingLatest, server.url()) +
                       "updating hazard database (2026-09-09)…\n" +
                       downloaded(server.url(), "kyp-db-9.kydb", db.size()) +
                       sent("kyp-db-9.kydb", db.size(), "\r  100%") + kClosing);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sim_.bundle(1) == db) << "the device received other bytes";
}

// Bytes that are not UTF-8 in a release's texts are each replaced by U+FFFD,
// a lone continuation byte like any other: in the date as printed, and in the
// name the release is saved and sent under.
TEST_F(UpdateRun, BytesThatAreNotUtf8InAReleaseAreReplaced) {
  const std::string db = sampleBytes(1000, 'u');
  const std::string index =
      "{\"database\": [{\"date\": \"2026\x80-10\xff-10\", \"file\": \"kyp-db-\x80.kydb\"}]}";
  scriptedServer server([&](const std::string& request) {
    return okReply(request.starts_with("GET /releases/releases.json ") ? index : db);
  });
  const processResult r = run(server.url());
  const std::string replaced = "\xef\xbf\xbd";
  const std::string name = "kyp-db-" + replaced + ".kydb";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, head("", kDownloadingLatest, server.url()) + "updating hazard database (2026" +
                       replaced + "-10" + replaced + "-10)…\n" +
                       downloaded(server.url(), name, db.size()) +
                       sent(name, db.size(), "\r  100%") + kClosing);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sim_.bundle(1) == db) << "the device received other bytes";
}

}  // namespace
}  // namespace kyp::testing
