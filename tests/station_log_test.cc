// kyp-station's device logs as service records, and the station as a service:
// a bench run's logs read line by line, a log that can't be written, and the
// systemd unit that runs the station unattended.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string sha256Of(const std::string& path) {
  const processResult r = runProcess({"/usr/bin/sha256sum", path});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out.substr(0, 64);
}

// The logs in dir by the slot in their names: "<time>-<slot>-<identity>.log".
std::map<std::string, std::string> logsBySlot(const std::string& dir) {
  static const std::regex kName(R"(\d{8}T\d{6}\.\d{3}Z-(.+)-(KYP\d|unknown)\.log)");
  std::map<std::string, std::string> logs;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename();
    std::smatch m;
    EXPECT_TRUE(std::regex_match(name, m, kName)) << name;
    if (!m.empty()) logs[m[1]] = slurp(e.path());
  }
  return logs;
}

class StationLog : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_ / "dev");
    fs::create_directories(work_ / "bundles");
    fs::create_directories(work_ / "logs");
    writeFile(work_ / "bundles/kyp-db-1.kydb", db_);
    writeFile(work_ / "bundles/kyp-fw-1.bin", fw_);
  }

  simulator& plug(const std::string& slot, const std::string& id,
                  std::vector<std::string> options = {}) {
    options.insert(options.end(), {"-tree", work_ / "dev", "-slot", slot, "-id", id});
    sims_[slot] = std::make_unique<simulator>(options);
    return *sims_[slot];
  }

  std::vector<std::string> station(const std::vector<std::string>& limit = {}) {
    std::vector<std::string> args = limit;
    args.insert(args.end(), {builtProgram("kyp-station"), "-dev", work_ / "dev", "-dir",
                             work_ / "bundles", "-once", "-json", "-log", work_ / "logs"});
    return args;
  }

  tempDir work_;
  const std::string db_ = sampleBytes(20000, 'd');
  const std::string fw_ = sampleBytes(9000, 'f');
  std::map<std::string, std::unique_ptr<simulator>> sims_;
};

// Each line of a device's log carries its time; the head says which station
// on which host updated which device on which slot and node with which
// bytes; progress goes in steps of 10 on lines of their own; the outcome
// comes last.
TEST_F(StationLog, EachLogIsAServiceRecord) {
  plug("usb-0:1.1", "KYP1");
  plug("usb-0:1.2", "KYP2", {"-reject", "4"});
  const processResult r = runProcess(station(), {.setEnv = {"TMPDIR=" + work_.path()}});
  EXPECT_EQ(r.status, 1) << r.err;

  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string dbLine =
      "bundle hazard database: kyp-db-1.kydb (local file), 20000 bytes, "
      "sha256 " +
      sha256Of(work_ / "bundles/kyp-db-1.kydb");
  const std::string fwLine = "bundle firmware: kyp-fw-1.bin (local file), 9000 bytes, sha256 " +
                             sha256Of(work_ / "bundles/kyp-fw-1.bin");
  std::vector<std::string> progress;
  for (int p = 10; p <= 100; p += 10) progress.push_back("  " + std::to_string(p) + "%");

  struct {
    std::string slot, identity, outcome;
    int progressRuns;  // bundles whose progress the log shows
  } cases[] = {
      {"usb-0:1.1", "KYP1", "done", 2},
      {"usb-0:1.2", "KYP2", "failed: device: flash full", 0},
  };
  std::map<std::string, std::string> logs = logsBySlot(work_ / "logs");
  EXPECT_EQ(logs.size(), 2u);
  static const std::regex kStamp(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z) (.*))");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const std::string& log = logs[c.slot];
    EXPECT_EQ(log.find('\r'), std::string::npos);
    std::vector<std::string> texts;
    std::string last;
    for (const std::string& line : linesOf(log)) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, kStamp)) << line;
      EXPECT_LE(last, m[1].str()) << "times out of order";
      last = m[1];
      texts.push_back(m[2]);
    }
    ASSERT_GE(texts.size(), 7u) << log;
    const std::vector<std::string> head(texts.begin(), texts.begin() + 7);
    EXPECT_EQ(
        head,
        (std::vector<std::string>{
            "station kyp-station " +
                linesOf(runProcess({builtProgram("kyp-station"), "-version"}).out)[0].substr(12),
            std::string("host ") + host, "slot " + c.slot, "device " + c.identity,
            "node " + sims_[c.slot]->port(), dbLine, fwLine}));
    EXPECT_EQ(texts.back(), c.outcome);
    int runs = 0;
    for (auto at = texts.begin();
         (at = std::search(at, texts.end(), progress.begin(), progress.end())) != texts.end();
         ++at) {
      ++runs;
    }
    EXPECT_EQ(runs, c.progressRuns) << log;
  }
}

// A log that can't be written, as on a full disk, is told on the screen and
// in the summary and ends the run with status 1; the device is updated all
// the same, and the log keeps what it had, without a hole.
TEST_F(StationLog, ALogThatCantBeWrittenIsTold) {
  simulator& device = plug("usb-0:1.1", "KYP1");
  // Every file the station writes is cut off at 700 bytes: past the head,
  // before the end of the progress.
  const processResult r = runProcess(station({"/usr/bin/prlimit", "--fsize=700", "--"}),
                                     {.setEnv = {"TMPDIR=" + work_.path()}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(device.bundle(1) == db_ && device.bundle(2) == fw_) << "the device was not updated";

  std::vector<std::string> warnings;
  std::string summary;
  for (const std::string& line : linesOf(r.out)) {
    if (line.find(R"("event": "warning")") != std::string::npos) warnings.push_back(line);
    if (line.find(R"("event": "summary")") != std::string::npos) summary = line;
  }
  ASSERT_EQ(warnings.size(), 1u) << r.out;
  EXPECT_TRUE(std::regex_search(
      warnings[0],
      std::regex(R"("slot": "usb-0:1.1", "device": "KYP1", .*"message": "log: write )" +
                 work_.path() + "/logs/[^\"]*-usb-0:1.1-KYP1.log: ")))
      << warnings[0];
  EXPECT_TRUE(std::regex_search(
      summary,
      std::regex(
          R"("done": 1, "failed": 0, "warnings": \["usb-0:1.1 \(KYP1\): log: write [^"]*"\]})")))
      << summary;

  const std::map<std::string, std::string> logs = logsBySlot(work_ / "logs");
  ASSERT_EQ(logs.size(), 1u);
  const std::string& log = logs.begin()->second;
  EXPECT_LE(log.size(), 700u);
  EXPECT_NE(log.find(" slot usb-0:1.1\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(" done\n"), std::string::npos) << log;
}

// The unit that runs the station as a service is one that systemd takes.
TEST(StationService, UnitVerifies) {
  if (::access("/usr/bin/systemd-analyze", X_OK) != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed (Debian's systemd package has it)";
  }
  std::string unit = slurp(KYP_STATION_UNIT);
  ASSERT_NE(unit.find("ExecStart=/usr/bin/kyp-station "), std::string::npos);
  // The installed path may not exist here: the built program stands in for
  // it; the man page is not looked for, as it may not be installed either.
  unit.replace(unit.find("/usr/bin/kyp-station"), 20, builtProgram("kyp-station"));
  tempDir dir;
  writeFile(dir / "kyp-station.service", unit);
  const processResult r =
      runProcess({"/usr/bin/systemd-analyze", "verify", "--man=no", dir / "kyp-station.service"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("kyp-station.service"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kyp::testing
