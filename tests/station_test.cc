// kyp-station end to end: simulated KYPs on pseudo-terminals whose by-path and
// by-id links the simulator keeps in a device tree of the test's, bundles
// local or published by nginx, and the station's standard output read as its
// JSON events.

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "support/nginx_server.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;

struct event {
  std::string Slot, Device, Event, Kind, Error;
  int Percent = -1;
};

// Every line of out must be one JSON object; the events in order, the summary
// (done, failed) apart.
std::vector<event> parseEvents(const std::string& out, int& done, int& failed) {
  std::vector<event> events;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    rapidjson::Document doc;
    doc.Parse(line.c_str());
    EXPECT_TRUE(!doc.HasParseError() && doc.IsObject()) << line;
    if (doc.HasParseError() || !doc.IsObject()) continue;
    EXPECT_TRUE(doc.HasMember("time") && doc["time"].IsString()) << line;
    const std::string name = doc["event"].GetString();
    if (name == "summary") {
      done = doc["done"].GetInt();
      failed = doc["failed"].GetInt();
      continue;
    }
    event e{doc["slot"].GetString(), doc["device"].IsNull() ? "null" : doc["device"].GetString(),
            name, doc.HasMember("kind") ? doc["kind"].GetString() : "",
            doc.HasMember("error") ? doc["error"].GetString() : ""};
    if (doc.HasMember("percent")) e.Percent = doc["percent"].GetInt();
    events.push_back(e);
  }
  return events;
}

// The events of one slot without its progress, as "event kind" texts.
std::vector<std::string> road(const std::vector<event>& events, const std::string& slot) {
  std::vector<std::string> steps;
  for (const event& e : events) {
    if (e.Slot != slot || e.Event == "progress") continue;
    steps.push_back(e.Kind.empty() ? e.Event : e.Event + " " + e.Kind);
  }
  return steps;
}

const std::vector<std::string> kFullRoad = {"found",
                                            "sending hazard database",
                                            "accepted hazard database",
                                            "restarting",
                                            "sending firmware",
                                            "accepted firmware",
                                            "restarting",
                                            "done"};

class Station : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_ / "dev");
    fs::create_directories(work_ / "bundles");
    writeFile(work_ / "bundles/kyp-db-1.kydb", db_);
    writeFile(work_ / "bundles/kyp-fw-1.bin", fw_);
  }

  simulator& plug(const std::string& slot, const std::string& id,
                  std::vector<std::string> options = {}) {
    options.insert(options.end(), {"-tree", dev(), "-slot", slot});
    if (!id.empty()) options.insert(options.end(), {"-id", id});
    sims_[slot] = std::make_unique<simulator>(options);
    return *sims_[slot];
  }

  processResult station(std::vector<std::string> args) {
    args.insert(args.begin(), {builtProgram("kyp-station"), "-dev", dev()});
    return runProcess(args, {.setEnv = {"TMPDIR=" + work_.path()}});
  }

  std::string dev() const { return work_ / "dev"; }

  tempDir work_;
  const std::string db_ = sampleBytes(20000, 'd');
  const std::string fw_ = sampleBytes(9000, 'f');
  std::map<std::string, std::unique_ptr<simulator>> sims_;
};

// Devices side by side, in one run: each gets both bundles byte for byte, a
// device that comes back as a new node on its slot gets its firmware there,
// and the JSON events tell each one's road with its progress in steps of 10.
TEST_F(Station, EveryDeviceGetsBothBundlesSideBySide) {
  for (int i = 1; i <= 8; ++i) {
    const std::string n = std::to_string(i);
    plug("usb-0:1." + n, "KYP" + n,
         i % 2 ? std::vector<std::string>{"-come-back", "1500"}
               : std::vector<std::string>{"-baud", "115200"});
  }
  plug("usb-0:2.1", "");  // no identity

  const processResult r = station({"-dir", work_ / "bundles", "-once", "-json"});

  EXPECT_EQ(r.status, 0) << r.err;
  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(r.out, done, failed);
  EXPECT_EQ(done, 9);
  EXPECT_EQ(failed, 0);
  for (const auto& [slot, sim] : sims_) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(sim->bundle(1), db_);
    EXPECT_EQ(sim->bundle(2), fw_);
    EXPECT_FALSE(sim->hasBundle(3));
    // A device that comes back as a new node after its last restart shows as
    // gone when its old node goes; it is not updated again.
    std::vector<std::string> steps = road(events, slot);
    if (!steps.empty() && steps.back() == "gone") steps.pop_back();
    EXPECT_EQ(steps, kFullRoad);
  }
  std::vector<int> percents;
  for (const event& e : events) {
    if (e.Slot == "usb-0:1.2" && e.Event == "progress" && e.Kind == "firmware") {
      percents.push_back(e.Percent);
    }
  }
  EXPECT_EQ(percents, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

// What can go wrong with one device fails that device alone, with its reason,
// and the run's exit status says so.
TEST_F(Station, EachFailureStaysWithItsDevice) {
  plug("good", "KYP1");
  plug("rejecting", "KYP2", {"-reject", "4"});
  plug("impostor", "KYP3", {"-come-back", "500", "-come-back-as", "KYP9"});
  plug("vanishing", "KYP4", {"-come-back", "60000"});
  plug("unplugged", "KYP5", {"-baud", "115200", "-unplug", "10000"});

  const processResult r = station({"-dir", work_ / "bundles", "-once", "-json"});

  EXPECT_EQ(r.status, 1);
  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(r.out, done, failed);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(failed, 4);
  struct {
    const char* slot;
    const char* kind;
    const char* error;
  } cases[] = {
      {"rejecting", "hazard database", "device: flash full"},
      {"impostor", "firmware", "another device (KYP9) came back on the slot"},
      {"vanishing", "firmware", "did not come back on its slot within 30 s"},
      {"unplugged", "hazard database", ""},
  };
  EXPECT_EQ(road(events, "good"), kFullRoad);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    const std::vector<std::string> steps = road(events, c.slot);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::string("failed ") + c.kind);
    for (const event& e : events) {
      if (e.Slot == c.slot && e.Event == "failed" && *c.error) {
        EXPECT_EQ(e.Error, c.error);
      }
    }
  }
  EXPECT_FALSE(sims_["impostor"]->hasBundle(2));
}

// A downloaded bundle that isn't what the index says stops the station before
// it watches for a device, with one line naming the file and both values.
TEST_F(Station, RefusesADownloadThatTheIndexContradicts) {
  fs::create_directories(work_ / "www/releases");
  writeFile(work_ / "www/releases/kyp-db-2.kydb", db_);
  writeFile(work_ / "www/releases/kyp-fw-2.bin", fw_);
  const std::string zeros(64, '0');
  struct {
    const char* name;
    std::string fields;
    std::string error;
  } cases[] = {
      {"size", R"("size": 7)", "error: kyp-db-2.kydb: size 20000, the index says 7\n"},
      {"sha256", R"("sha256": ")" + zeros + "\"",
       "error: kyp-db-2.kydb: sha256 [0-9a-f]{64}, the index says " + zeros + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(work_ / "www/releases/releases.json",
              R"({"database": [{"date": "2", "file": "kyp-db-2.kydb", )" + c.fields +
                  R"(}], "firmware": [{"date": "2", "file": "kyp-fw-2.bin"}]})");
    nginxServer server(work_ / "www");
    const processResult r = station({"-dir", work_ / "nowhere", "-url", server.url(), "-once"});
    EXPECT_EQ(r.status, 1);
    const std::string last = r.err.substr(r.err.rfind("error: "));
    EXPECT_TRUE(std::regex_match(last, std::regex(c.error))) << r.err;
    EXPECT_EQ(r.out.find("watching"), std::string::npos);
  }
  EXPECT_EQ(fs::directory_iterator(work_.path()) == fs::directory_iterator(), false);
  for (const auto& e : fs::directory_iterator(work_.path())) {
    EXPECT_EQ(e.path().filename().string().rfind("kyp-update", 0), std::string::npos);
  }
}

TEST_F(Station, ExitStatusesOfTheCommandLine) {
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* firstLine;
  } cases[] = {
      {"help", {"-h"}, 0, "Usage of "},
      {"unknown", {"-port", "x"}, 2, "flag provided but not defined: -port"},
      {"bad count", {"-jobs", "many"}, 2, "invalid value \"many\" for flag -jobs: parse error"},
      {"no device", {"-dir", work_ / "bundles", "-once", "-json"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const processResult r = station(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, std::string(c.firstLine).size()), c.firstLine);
    if (c.status == 2) {
      EXPECT_NE(r.err.find("\nUsage of "), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kyp::testing
