// kyp-index end to end: the built program on real folders and files, its
// output as a user and a script see it, and a folder it made served by nginx
// to the updater, which brings a simulated KYP up to date from it.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/nginx_server.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

processResult kypIndex(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> argv = {builtProgram("kyp-index")};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, {.setEnv = {}, .cwd = cwd});
}

void put(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  writeFile(path, data);
}

// An index that breaks every rule once, and the folder it is checked against.
// Its digest in capitals is no fault: digests compare ignoring case.
class BrokenIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string r = dir_ / "www/releases/";
    put(r + "db/kyp-db-2026-11-01.kydb", "database 11-01");
    put(r + "db/kyp-db-2026-09-30.kydb", "database 09-30");
    for (const char* f :
         {"db/kyp-db-2026-10-15.kydb", "db/kyp-db-2026-08-01.kydb", "db/kyp-db-2027-03-01.kydb",
          "fw/kyp-fw-3.2.bin", "fw/kyp-fw-3.1.bin", "fw/kyp-db-2.0.kydb", "fw/kyp-fw-1.0.bin"})
      put(r + f, "x");
    put(r + "releases.json",
        "\xEF\xBB\xBF"
        R"({
  "database": [
    {"version": "1", "release": 2, "date": "2026-11-01", "file": "db/kyp-db-2026-11-01.kydb", "size": 5},
    {"version": "2", "release": 1, "date": "2026-9-30", "file": "db/kyp-db-2026-09-30.kydb",
     "sha256": "0000000000000000000000000000000000000000000000000000000000000000"},
    {"version": "3", "release": 3, "Date": "2026-10-15", "file": "db/kyp-db-2026-10-15.kydb"},
    null,
    {"version": "4", "release": 4, "date": "2026-02-30", "fiel": "x", "file": "db/old/kyp-db-4.kydb"},
    {"version": "5", "release": "5", "date": "2026-08-01", "file": "db/kyp-db-2026-08-01.kydb"},
    {"version": "6", "release": 6, "date": "2099-03-01", "file": "db/kyp-db-2027-03-01.kydb"}
  ],
  "firmware": [
    {"version": "3.2", "release": 2, "date": "2026-12-01", "file": "fw/kyp-fw-3.2.bin", "file": ""},
    {"version": "3.1", "release": 3, "date": "2026-12-01", "file": "fw/kyp-fw-3.1.bin#raw", "sha256": "2D711642B726B04401627CA9FBAC32F5C8530FB1903CC4DB02258717921A4881"},
    {"version": "2.0", "release": 1, "date": "2026-06-01", "file": "fw/kyp-db-2.0.kydb"},
    {"version": "1.0", "file": "fw/kyp-fw-1.0.bin"},
    {"version": "0.9", "date": "2026-01-01"}
  ]
}
{"trailing": true}
)");
  }

  tempDir dir_;
};

// What a user sees: the picks, one line per finding in the compilers' form,
// the count; status 1 for the errors.
TEST_F(BrokenIndex, ShowsEachFindingAsACompilerWould) {
  const processResult r =
      kypIndex({"check", "-root", "www", "www/releases/releases.json"}, dir_.path());
  const std::string f = "www/releases/releases.json:";
  EXPECT_EQ(r.out,
            "what an updater picks from www/releases/releases.json:\n"
            "  nothing: it stops with \"bad releases.json: invalid character 'ï' looking for "
            "beginning of value\"\n" +
                f +
                "1:1: error: byte-order mark: an updater stops with \"bad releases.json: invalid "
                "character 'ï' looking for beginning of value\" [byte-order-mark]\n" +
                f +
                "3:5: warning: release without sha256: only its size checks its download "
                "[missing-digest]\n" +
                f +
                "3:5: warning: release 2 is dated later than release 3 (/database/2) but has no "
                "greater number [release-order]\n" +
                f +
                "3:66: error: file \"db/kyp-db-2026-11-01.kydb\" has 14 bytes, but its size says "
                "5 [size-mismatch]\n" +
                f +
                "4:5: warning: release without size: only its sha256 checks its download "
                "[missing-digest]\n" +
                f +
                "4:44: warning: date \"2026-9-30\" is not in the form YYYY-MM-DD or "
                "YYYY-MM-DDTHH:MM:SSZ: compared as bytes it beats \"2026-11-01\" "
                "(/database/0), a later date [date-form]\n" +
                f +
                "4:65: error: file \"db/kyp-db-2026-09-30.kydb\" has SHA-256 "
                "a24fe71463bd06a273b18ef4ab553380bc95aefd96770cf00d5fc4abbfdfed87, but its sha256 "
                "says \"0000000000000000000000000000000000000000000000000000000000000000\" "
                "[digest-mismatch]\n" +
                f +
                "6:5: warning: release without size and sha256: nothing checks its download "
                "[missing-digest]\n" +
                f +
                "6:36: warning: key \"Date\" fills date only because case is ignored: write "
                "\"date\" [key-case]\n" +
                f +
                "7:5: warning: null in the database list: an updater reads it as a release with "
                "nothing in it [null-release]\n" +
                f +
                "8:5: warning: release without size and sha256: nothing checks its download "
                "[missing-digest]\n" +
                f + "8:44: warning: date \"2026-02-30\" is no calendar date [invalid-date]\n" + f +
                "8:58: warning: key \"fiel\" fills nothing: did you mean \"file\"? "
                "[unknown-key]\n" +
                f +
                "8:79: error: file \"db/old/kyp-db-4.kydb\" is not published: no regular file at "
                "\"www/releases/db/old/kyp-db-4.kydb\" [unpublished-file]\n" +
                f +
                "9:5: warning: release without size and sha256: nothing checks its download "
                "[missing-digest]\n" +
                f +
                "9:33: error: bad releases.json: cannot read string into release.Release (int64) "
                "[read-error]\n" +
                f +
                "10:5: warning: release without size and sha256: nothing checks its download "
                "[missing-digest]\n" +
                f + "10:44: warning: date \"2099-03-01\" lies in the future [future-date]\n" + f +
                "13:5: warning: release without size and sha256: nothing checks its download "
                "[missing-digest]\n" +
                f +
                "13:46: warning: 2 releases share the newest date \"2026-12-01\" (also "
                "/firmware/1): which one an updater takes depends on the list's length "
                "[tied-newest]\n" +
                f +
                "13:89: warning: file given twice in one release: the later value that is not null "
                "counts [duplicate-field]\n" +
                f +
                "13:97: error: the picked firmware's file \"\" is empty: an updater's download "
                "fails [unsafe-file]\n" +
                f +
                "14:5: warning: release without size: only its sha256 checks its download "
                "[missing-digest]\n" +
                f +
                "14:68: warning: file \"fw/kyp-fw-3.1.bin#raw\" holds \"#\": the path of its "
                "address ends there [file-query]\n" +
                f +
                "15:5: warning: release without size and sha256: nothing checks its download "
                "[missing-digest]\n" +
                f +
                "15:68: warning: file name \"kyp-db-2.0.kydb\" is not like *kyp-fw-*.bin: a copy "
                "beside the updater would not be found [file-pattern]\n" +
                f +
                "16:5: warning: release without a date: it loses to every dated release "
                "[release-without-date]\n" +
                f +
                "16:5: warning: release without size and sha256: nothing checks its download "
                "[missing-digest]\n" +
                f +
                "17:5: warning: release without a file: an updater that picks it can't download "
                "it [release-without-file]\n" +
                f +
                "17:5: warning: release without size and sha256: nothing checks its download "
                "[missing-digest]\n" +
                f +
                "20:1: warning: text after the index object: an updater never reads it "
                "[trailing-text]\n"
                "6 errors, 25 warnings\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
}

// What a script sees: one JSON object, parsed here by python3's json module.
TEST_F(BrokenIndex, JsonParses) {
  const processResult r =
      kypIndex({"check", "-json", "-root", "www", "www/releases/releases.json"}, dir_.path());
  EXPECT_EQ(r.status, 1);
  const processResult parsed = runProcess(
      {"/usr/bin/env", "python3", "-c",
       "import json, sys\n"
       "d = json.loads(sys.argv[1])\n"
       "print(d['picks'], d['errors'], d['warnings'])\n"
       "for f in d['findings'][:4]:\n"
       "  print(f['rule'], f['severity'], f['path'], f['line'], f['column'], f['message'])\n",
       r.out});
  EXPECT_EQ(parsed.err, "");
  EXPECT_EQ(parsed.out,
            "None 6 25\n"
            "byte-order-mark error  1 1 byte-order mark: an updater stops with \"bad "
            "releases.json: invalid character 'ï' looking for beginning of value\"\n"
            "missing-digest warning /database/0 3 5 release without sha256: only its size "
            "checks its download\n"
            "release-order warning /database/0 3 5 release 2 is dated later than release 3 "
            "(/database/2) but has no greater number\n"
            "size-mismatch error /database/0/file 3 66 file \"db/kyp-db-2026-11-01.kydb\" has "
            "14 bytes, but its size says 5\n");
}

// With -url the index and its files come from the server, as the updater
// fetches them: the same findings, the missing file as the server answers it.
TEST_F(BrokenIndex, UrlChecksWhatTheServerServes) {
  nginxServer server(dir_ / "www");
  const processResult byUrl = kypIndex({"check", "-url", server.url()}, dir_.path());
  const processResult byRoot =
      kypIndex({"check", "-root", "www", "www/releases/releases.json"}, dir_.path());
  EXPECT_EQ(byUrl.status, 1);
  EXPECT_EQ(byUrl.err, "");
  const std::string index = server.url() + "/releases/releases.json";
  std::string want = byRoot.out;
  for (size_t at; (at = want.find("www/releases/releases.json")) != std::string::npos;)
    want.replace(at, 26, index);
  const std::string missing = "no regular file at \"www/releases/db/old/kyp-db-4.kydb\"";
  want.replace(want.find(missing), missing.size(),
               server.url() + "/releases/db/old/kyp-db-4.kydb: HTTP 404");
  EXPECT_EQ(byUrl.out, want);
}

// A password in -url is shown as xxxxx on every line that names an address,
// whether the server can't be reached, has no index, or lacks a listed file.
TEST_F(BrokenIndex, NoLineShowsAPassword) {
  nginxServer served(dir_ / "www");
  fs::create_directories(dir_ / "empty");
  nginxServer empty(dir_ / "empty");
  const auto withPassword = [](const std::string& url) {
    return "http://user:s3cret@" + url.substr(std::string("http://").size());
  };
  struct {
    const char* name;
    std::string url;
    std::string shown;  // on one of the two streams
  } cases[] = {
      {"a server that can't be reached",
       "http://user:s3cret@127.0.0.1:" + std::to_string(freeLoopbackPort()),
       "cannot reach the update server: Get \"http://user:xxxxx@127.0.0.1:"},
      {"an index that is not found", withPassword(empty.url()),
       withPassword(empty.url()).replace(12, 6, "xxxxx") + "/releases/releases.json: HTTP 404"},
      {"a listed file that is not found", withPassword(served.url()),
       withPassword(served.url()).replace(12, 6, "xxxxx") +
           "/releases/db/old/kyp-db-4.kydb: HTTP 404"},
  };
  for (const auto& c : cases) {
    for (const char* form : {"-strict", "-json"}) {
      SCOPED_TRACE(std::string(c.name) + " " + form);
      const processResult r = kypIndex({"check", form, "-url", c.url}, dir_.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
      EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos) << r.out << r.err;
    }
  }
}

// 0 without errors, 1 with one or, under -strict, with a warning; 2 for a
// bad command line; a file that can't be read is the one error line.
TEST(KypIndex, ExitStatuses) {
  tempDir dir;
  writeFile(dir / "clean.json",
            R"({"database": [{"release": 1, "date": "2026-12-01", "file": "kyp-db-1.kydb", )"
            R"("size": 0, "sha256": ")"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"}]}");
  writeFile(dir / "warning.json", R"({"database": [{"date": "2026-12-01", "file": "x.kydb"}]})");
  writeFile(dir / "error.json", R"({"database": [{"date": "2026-12-01", "file": "db/"}]})");
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errStart;
  } cases[] = {
      {"clean", {"check", "clean.json"}, 0, ""},
      {"clean and strict", {"check", "-strict", "clean.json"}, 0, ""},
      {"a warning", {"check", "warning.json"}, 0, ""},
      {"a warning under -strict", {"check", "-strict", "warning.json"}, 1, ""},
      {"an error", {"check", "error.json"}, 1, ""},
      {"no such file", {"check", "none.json"}, 1, "error: open none.json: no such file"},
      {"the default file is missing", {"check"}, 1, "error: open releases.json: "},
      {"bad option", {"check", "-x"}, 2, "kyp-index: unknown option \"-x\"\nUsage:"},
      {"no command", {}, 2, "kyp-index: no command given\nUsage:"},
      {"help", {"-h"}, 0, ""},
      {"make on a missing folder", {"make", "none"}, 1, "error: read none: "},
      {"make on a folder with no bundle",
       {"make", "."},
       1,
       "error: .: no bundle: no file is named like *kyp-db-*.kydb or *kyp-fw-*.bin\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const processResult r = kypIndex(c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart);
    if (c.errStart.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
}

// Standard input is read with "-", and shown as <stdin>.
TEST(KypIndex, ReadsStandardInput) {
  tempDir dir;
  writeFile(dir / "in.json", R"({"database": [{"date": "2026-12-01", "file": "x.kydb"}]})");
  const processResult r =
      runProcess({"/bin/sh", "-c", "exec \"$0\" check - < in.json", builtProgram("kyp-index")},
                 {.cwd = dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("<stdin>:1:46: warning: file name \"x.kydb\""), std::string::npos) << r.out;
}

// A folder of bundles made into an index: clean under check against that
// folder, and served by nginx it brings a simulated KYP up to date with the
// newest bundle of each kind, byte for byte.
TEST(KypIndex, AMadeFolderChecksCleanAndUpdatesADevice) {
  tempDir dir;
  const std::string releases = dir / "www/releases";
  const std::string db = sampleBytes(3000, 1), fw = sampleBytes(5000, 2);
  put(releases + "/db/kyp-db-2026-11-01.kydb", "older");
  put(releases + "/db/kyp-db-2026-12-01.kydb", db);
  put(releases + "/fw/kyp-fw-3.1.0.bin", "older");
  put(releases + "/fw/new/kyp-fw-3.2.0.bin", fw);
  const timespec old[2] = {{1790000000, 0}, {1790000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (releases + "/fw/kyp-fw-3.1.0.bin").c_str(), old, 0), 0);

  const processResult made = kypIndex({"make", "www/releases"}, dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string dated =
      "\"fw/kyp-fw-3.1.0.bin\": dated 2026-09-21T14:13:20Z by its "
      "modification time\n\"fw/new/kyp-fw-3.2.0.bin\": dated ";
  EXPECT_EQ(made.err.substr(0, dated.size()), dated);
  EXPECT_EQ(std::count(made.err.begin(), made.err.end(), '\n'), 2) << made.err;
  EXPECT_EQ(kypIndex({"make", "www/releases"}, dir.path()).out, made.out);
  writeFile(releases + "/releases.json", made.out);

  const processResult checked =
      kypIndex({"check", "-strict", "-root", "www", "www/releases/releases.json"}, dir.path());
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("hazard database: date \"2026-12-01\", file "
                             "\"db/kyp-db-2026-12-01.kydb\""),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("file \"fw/new/kyp-fw-3.2.0.bin\""), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("0 errors, 0 warnings\n"), std::string::npos);

  nginxServer server(dir / "www");
  simulator sim;
  fs::create_directories(dir / "app");
  fs::create_directories(dir / "tmp");
  fs::copy_file(builtProgram("kyp-update"), dir / "app/kyp-update");
  const processResult run =
      runProcess({dir / "app/kyp-update", "-port", sim.port(), "-url", server.url()},
                 {.setEnv = {"TMPDIR=" + dir / "tmp"}});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(sim.bundle(1), db);
  EXPECT_EQ(sim.bundle(2), fw);
}

}  // namespace
}  // namespace kyp::testing
