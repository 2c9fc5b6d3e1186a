// kyp-station with -key: the signed index, its expiry, the versions kept in
// -state across runs, and a signed folder of local bundles. Signatures are
// made by Debian's minisign with a fixed key; every refusal ends the station
// before it watches for a device.

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "minisign/outside_vectors.h"
#include "support/nginx_server.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

const int64_t kDay = 24 * 60 * 60;

struct signing {
  std::string File = "releases.json";
  int64_t Version = 5;
  std::optional<int64_t> Expires = std::time(nullptr) + 30 * kDay;  // none: no expires
  bool Legacy = false;
};

class StationTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"dev", "www/releases", "bench", "nowhere"}) {
      fs::create_directories(work_ / d);
    }
    writeFile(work_ / "minisign.key", kOutsideSecret);
    writeFile(work_ / "trusted.pub",
              std::string("untrusted comment: trusted\n") + kOutsidePublic + "\n");
    for (const std::string dir : {"www/releases", "bench"}) {
      writeFile(work_ / (dir + "/kyp-db-2.kydb"), db_);
      writeFile(work_ / (dir + "/kyp-fw-2.bin"), fw_);
      writeIndex(dir);
    }
  }

  // releases.json of the bundles in dir, as kyp-index make writes it.
  void writeIndex(const std::string& dir) {
    const processResult made = runProcess({builtProgram("kyp-index"), "make", work_ / dir});
    ASSERT_EQ(made.status, 0) << made.err;
    writeFile(work_ / (dir + "/releases.json"), made.out);
  }

  // releases.json.minisig beside the index in dir, made by minisign.
  void sign(const std::string& dir, const signing& s = {}) {
    std::string comment = "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + s.File +
                          "\tversion:" + std::to_string(s.Version);
    if (s.Expires) comment += "\texpires:" + std::to_string(*s.Expires);
    std::vector<std::string> args = {"/usr/bin/minisign",
                                     "-S",
                                     "-s",
                                     work_ / "minisign.key",
                                     "-t",
                                     comment,
                                     "-m",
                                     work_ / (dir + "/releases.json")};
    if (s.Legacy) args.insert(args.begin() + 2, "-l");
    const processResult r = runProcess(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }

  processResult station(std::vector<std::string> args) {
    args.insert(args.begin(), {builtProgram("kyp-station"), "-dev", work_ / "dev", "-once", "-key",
                               work_ / "trusted.pub", "-state", stateDir()});
    return runProcess(args, {.setEnv = {"TMPDIR=" + work_.path()}});
  }

  // A run that fetches every bundle from server.
  processResult fetching(const nginxServer& server) {
    return station({"-dir", work_ / "nowhere", "-url", server.url()});
  }

  // Made by the station, with its missing parent.
  std::string stateDir() const { return work_ / "state/kyp-station"; }

  tempDir work_;
  const std::string db_ = sampleBytes(20000, 'd');
  const std::string fw_ = sampleBytes(9000, 'f');
};

// The last line of standard error, which a refusal ends on, and that no
// device was looked for.
void expectRefused(const processResult& r, const std::string& expected) {
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_EQ(r.out.find("watching"), std::string::npos) << r.out;
}

// Each way a served index can fail its signature, refused before any device
// is looked for, and nothing but the signature asked for where it is missing.
TEST_F(StationTrust, RefusesAServedIndexThatItsSignatureDoesNotVouchFor) {
  nginxServer server(work_ / "www");
  const std::string sig = server.url() + "/releases/releases.json.minisig";
  struct {
    const char* name;
    signing how;
    bool changeIndex;
    std::string error;
  } cases[] = {
      {"changed index", {}, true, "bad releases.json: signature: bad signature"},
      {"legacy",
       {.Legacy = true},
       false,
       "bad releases.json: signature: legacy signature algorithm \"Ed\" refused"},
      {"expired beyond the grace",
       {.Expires = std::time(nullptr) - 2 * kDay},
       false,
       "bad releases.json: signature: expired at "},
      {"of another file",
       {.File = "old.json"},
       false,
       "bad releases.json: signature: it signs \"old.json\", not releases.json"},
      {"no expiry",
       {.Expires = std::nullopt},
       false,
       "bad releases.json: signature: its trusted comment gives no expiry\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeIndex("www/releases");
    sign("www/releases", c.how);
    if (c.changeIndex) {
      writeFile(work_ / "www/releases/releases.json",
                slurp(work_ / "www/releases/releases.json") + " ");
    }
    expectRefused(fetching(server), c.error);
  }
  fs::remove(work_ / "www/releases/releases.json.minisig");
  const processResult missing = fetching(server);
  expectRefused(missing, "error: bad releases.json: signature: missing (" + sig + ": HTTP 404)\n");
  EXPECT_FALSE(fs::exists(stateDir() + "/CEB804B740488665.version")) << "nothing kept";
}

// A signature expired by less than the day's grace still counts; the version
// it gives is kept in -state, so that after a restart an older one is
// refused as a rollback naming both, and an equal one is taken. What the
// state holds is read as hostile.
TEST_F(StationTrust, KeepsTheNewestVersionAcrossRuns) {
  nginxServer server(work_ / "www");
  sign("www/releases", {.Version = 10, .Expires = std::time(nullptr) - kDay / 2});
  const processResult first = fetching(server);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("every device gets:\n  hazard database: kyp-db-2.kydb"),
            std::string::npos)
      << first.out;
  const std::string stateFile = stateDir() + "/CEB804B740488665.version";
  EXPECT_EQ(slurp(stateFile), "10\n");
  for (const std::string& dir : {work_ / "state", stateDir()}) {
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
  }

  sign("www/releases", {.Version = 9});
  expectRefused(fetching(server),
                "bad releases.json: signature: version 9 is older than version 10, seen before (" +
                    stateFile + "): rollback refused\n");
  sign("www/releases", {.Version = 10});
  EXPECT_EQ(fetching(server).status, 0);
  sign("www/releases", {.Version = 11});
  EXPECT_EQ(fetching(server).status, 0);
  EXPECT_EQ(slurp(stateFile), "11\n");

  for (const std::string bad :
       {"", "11", "eleven\n", "-1\n", "99999999999999999999999\n", "18446744073709551616\n"}) {
    SCOPED_TRACE(bad);
    writeFile(stateFile, bad);
    expectRefused(fetching(server),
                  "error: bad releases.json: state: " + stateFile + ": not a version");
  }
  // A FIFO would hold the read forever.
  fs::remove(stateFile);
  ASSERT_EQ(::mkfifo(stateFile.c_str(), 0600), 0);
  expectRefused(fetching(server),
                "error: bad releases.json: state: " + stateFile + " is no regular file\n");
  fs::remove(stateFile);
  writeFile(stateFile, "11\n");
  // The greatest version there is still reads as one, and nothing is above it.
  writeFile(stateFile, "18446744073709551615\n");
  expectRefused(fetching(server), "version 11 is older than version 18446744073709551615");
  // No leftover temporary files beside the state.
  int files = 0;
  for (const auto& e : fs::directory_iterator(stateDir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// A folder of local bundles with its own signed index is a bench off the
// network: each bundle must be the newest of its kind there, with the size
// and digest listed; a changed or unlisted bundle names its file.
TEST_F(StationTrust, ASignedFolderUpdatesADeviceOffline) {
  sign("bench");
  const std::string bench = work_ / "bench";
  struct {
    const char* name;
    std::string file, bytes, error;
  } cases[] = {
      {"changed bundle", "kyp-fw-2.bin", fw_ + "x",
       bench + "/kyp-fw-2.bin: size 9001, the index says 9000\n"},
      {"not listed", "kyp-fw-3.bin", fw_,
       bench + "/kyp-fw-3.bin: not the newest firmware that the signed " + bench +
           "/releases.json lists\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(bench + "/" + c.file, c.bytes);
    expectRefused(station({"-dir", bench, "-offline"}), c.error);
    fs::remove(bench + "/" + c.file);
    writeFile(bench + "/kyp-fw-2.bin", fw_);
  }
  // A listing without its digest vouches for no bytes.
  const std::string listed = slurp(bench + "/releases.json");
  writeFile(bench + "/releases.json",
            std::regex_replace(listed, std::regex(R"(, "sha256": "[0-9a-f]+")"), ""));
  sign("bench");
  expectRefused(station({"-dir", bench, "-offline"}),
                bench + "/kyp-db-2.kydb: the signed " + bench +
                    "/releases.json gives no size and sha256 for it\n");
  writeFile(bench + "/releases.json", listed);

  fs::remove(bench + "/releases.json.minisig");
  expectRefused(station({"-dir", bench, "-offline"}),
                "bad " + bench + "/releases.json: signature: missing (open " + bench +
                    "/releases.json.minisig: no such file or directory)\n");

  sign("bench");
  simulator sim({"-tree", work_ / "dev", "-slot", "usb-0:1.1", "-id", "KYP1"});
  const processResult r = station({"-dir", bench, "-offline", "-url", "http://127.0.0.1:9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sim.bundle(1), db_);
  EXPECT_EQ(sim.bundle(2), fw_);
  EXPECT_EQ(slurp(stateDir() + "/CEB804B740488665.version"), "5\n");
}

// A key file that is a FIFO would hold the station in its open, waiting
// for a writer that never comes.
TEST_F(StationTrust, RefusesAKeyThatIsNoRegularFile) {
  const std::string fifo = work_ / "trusted.pub";
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  nginxServer server(work_ / "www");
  const processResult r =
      runProcess({builtProgram("kyp-station"), "-dev", work_ / "dev", "-once", "-key", fifo,
                  "-state", stateDir(), "-dir", work_ / "nowhere", "-url", server.url()},
                 {.setEnv = {"TMPDIR=" + work_.path()}, .timeout = std::chrono::seconds(60)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: -key: " + fifo + " is no regular file\n");
}

TEST_F(StationTrust, StateNeedsKey) {
  const processResult r = runProcess(
      {builtProgram("kyp-station"), "-dev", work_ / "dev", "-state", stateDir(), "-once"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "kyp-station: -state needs -key");
  EXPECT_FALSE(fs::exists(stateDir()));
}

}  // namespace
}  // namespace kyp::testing
