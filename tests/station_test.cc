// kyp-station end to end: simulated KYPs on pseudo-terminals whose by-path and
// by-id links the simulator keeps in a device tree of the test's, bundles
// local or published by nginx, and the station's standard output read as its
// JSON events.

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "support/line_settings.h"
#include "support/nginx_server.h"
#include "support/privilege.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class Condition>
bool waitFor(Condition done, std::chrono::seconds limit = 20s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    if (done()) return true;
  }
  return false;
}

struct event {
  std::string Slot, Device, Event, Kind, Error;
  int Percent = -1;
};

// Every line of out must be one JSON object stamped with the time it was
// written; the events in order, the summary (done, failed) apart. A JSON reader apart from ours
// (python's) reads them and hands each event on as one tab-separated line.
std::vector<event> parseEvents(const std::string& out, int& done, int& failed) {
  static const char* const kScript = R"(
import datetime, json, sys
# An event's time is when it happened: UTC, within the hour of this reading.
def current(t):
    try:
        then = datetime.datetime.strptime(t[:19] + t[-1], "%Y-%m-%dT%H:%M:%SZ")
    except ValueError:
        return False
    return abs((datetime.datetime.utcnow() - then).total_seconds()) < 3600
for line in open(sys.argv[1], encoding="utf-8"):
    try:
        e = json.loads(line)
    except ValueError:
        print("bad\t" + line.strip().replace("\t", " "))
        continue
    if not isinstance(e, dict) or not isinstance(e.get("time"), str) or not current(e["time"]):
        print("bad\t" + line.strip().replace("\t", " "))
    elif e.get("event") == "summary":
        print("summary\t%d\t%d" % (e["done"], e["failed"]))
    elif e.get("event") == "stopping":
        print("\t".join(["event", "", "null", "stopping", "", "", str(e["devices"])]))
    else:
        # An event about the station, not a slot, has neither "slot" nor "device".
        device = e.get("device")
        print("\t".join(["event", e.get("slot", ""), "null" if device is None else device,
                         e["event"], e.get("kind", ""), e.get("error", "").replace("\t", " "),
                         str(e.get("percent", -1))]))
)";
  tempDir dir;
  writeFile(dir / "events", out);
  const processResult parsed = runProcess({"/usr/bin/python3", "-c", kScript, dir / "events"});
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  std::vector<event> events;
  std::istringstream lines(parsed.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    if (f.size() == 3 && f[0] == "summary") {
      done = std::stoi(f[1]);
      failed = std::stoi(f[2]);
    } else if (f.size() >= 6 && f[0] == "event") {
      f.resize(7);
      event e{f[1], f[2], f[3], f[4], f[5]};
      e.Percent = f[6].empty() ? -1 : std::stoi(f[6]);
      events.push_back(e);
    } else {
      ADD_FAILURE() << "not a JSON event: " << line;
    }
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

// A device log's lines for a bundle of size bytes that the simulator
// accepts, their times left out: progress in steps of 10.
std::string sent(const std::string& name, size_t size) {
  std::string out = "  sending " + name + " (" + std::to_string(size / 1024) + " KB)…\n";
  for (int percent = 10; percent <= 100; percent += 10) {
    out += "  " + std::to_string(percent) + "%\n";
  }
  return out + "  device accepted (" + std::to_string(size) + " bytes); restarting\n";
}

// A device log's lines from its first bundle on, each without its time,
// and without the node's line of a device that came back on another.
std::string logBody(const std::string& log) {
  static const std::regex kStamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (.*))");
  std::string body;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, kStamp)) return "untimed line: " + line;
    const std::string text = m[1];
    if (body.empty() && !text.starts_with("updating ")) continue;
    if (!text.starts_with("  node ")) body += text + "\n";
  }
  return body;
}

class Station : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work_ / "dev");
    fs::create_directories(work_ / "bundles");
    fs::create_directories(work_ / "nowhere");  // no bundle here: each kind is downloaded
    fs::create_directories(work_ / "logs");
    writeFile(work_ / "bundles/kyp-db-1.kydb", db_);
    writeFile(work_ / "bundles/kyp-fw-1.bin", fw_);
  }

  simulator& plug(const std::string& slot, const std::string& id,
                  std::vector<std::string> options = {}, const std::string& tree = "") {
    options.insert(options.end(), {"-tree", tree.empty() ? dev() : tree, "-slot", slot});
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
  // The first node of a device that comes back is held open here, as a
  // program that had it open would hold it, so that its number is not free
  // when the device comes back: the new node has another name.
  std::vector<unique_fd> firstNodes;
  for (int i = 1; i <= 8; ++i) {
    const std::string n = std::to_string(i);
    simulator& sim = plug("usb-0:1." + n, "KYP" + n,
                          i % 2 ? std::vector<std::string>{"-come-back", "1500"}
                                : std::vector<std::string>{"-baud", "115200"});
    if (i % 2) {
      firstNodes.emplace_back(
          ::open(sim.port().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
      ASSERT_TRUE(firstNodes.back().valid()) << sim.port();
    }
  }
  plug("usb-0:2.1", "");  // no identity

  const processResult r =
      station({"-dir", work_ / "bundles", "-once", "-json", "-log", work_ / "logs"});

  EXPECT_EQ(r.status, 0) << r.err;
  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(r.out, done, failed);
  EXPECT_EQ(done, 9);
  // Each device's log holds, line by line, what kyp-update would have
  // printed for it, and the outcome.
  const std::string log = "updating hazard database (local file)…\n" +
                          sent("kyp-db-1.kydb", db_.size()) +
                          "updating firmware (local file)…\n"
                          "  waiting for the device to restart…\n" +
                          sent("kyp-fw-1.bin", fw_.size()) + "done\n";
  // By the slot between the time and the identity: "<time>-<slot>-<identity>.log".
  std::map<std::string, std::string> logs;
  for (const auto& e : fs::directory_iterator(work_ / "logs")) {
    const std::string name = e.path().filename();
    const size_t slot = name.find('-') + 1;
    logs[name.substr(slot, name.rfind('-') - slot) + ".log"] = logBody(slurp(e.path()));
  }
  EXPECT_EQ(logs.size(), sims_.size());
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
    EXPECT_EQ(logs[slot + ".log"], log);
    const std::vector<simEvent> starts = sim->events("start");
    if (starts.size() > 1) {
      EXPECT_NE(starts[0].Detail, starts[1].Detail) << "it came back on its first node";
    }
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
// and the run's exit status says so. Another device back on a slot is
// updated as a device of its own.
TEST_F(Station, EachFailureStaysWithItsDevice) {
  plug("good", "KYP1");
  plug("rejecting", "KYP2", {"-reject", "4"});
  plug("impostor", "KYP3", {"-come-back", "500", "-come-back-as", "KYP\x1b[2J9"});
  plug("vanishing", "KYP4", {"-come-back", "60000"});
  plug("unplugged", "KYP5", {"-baud", "115200", "-unplug", "10000"});

  const processResult r =
      station({"-dir", work_ / "bundles", "-once", "-json", "-log", work_ / "logs"});

  EXPECT_EQ(r.status, 1);
  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(r.out, done, failed);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(failed, 4);
  struct {
    const char* slot;
    const char* kind;
    const char* error;
  } cases[] = {
      {"rejecting", "hazard database", "device: flash full"},
      {"impostor", "firmware", "another device (KYP\x1b[2J9) came back on the slot"},
      {"vanishing", "firmware", "did not come back on its slot within 30 s"},
      {"unplugged", "hazard database", ""},
  };
  EXPECT_EQ(road(events, "good"), kFullRoad);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    std::vector<std::string> steps = road(events, c.slot);
    if (std::string(c.slot) == "impostor") {
      // The newcomer's own road follows the first device's, and its last
      // restart takes it away for a moment.
      while (!steps.empty() && steps.back() == "gone") steps.pop_back();
      ASSERT_GE(steps.size(), kFullRoad.size());
      EXPECT_EQ(std::vector<std::string>(steps.end() - kFullRoad.size(), steps.end()), kFullRoad);
      steps.resize(steps.size() - kFullRoad.size());
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::string("failed ") + c.kind);
    for (const event& e : events) {
      if (e.Slot == c.slot && e.Event == "failed" && *c.error) {
        EXPECT_EQ(e.Error, c.error);
      }
    }
  }
  // The device's log carries the outside name escaped.
  std::string impostorLogs;
  for (const auto& log : fs::directory_iterator(work_ / "logs")) {
    if (log.path().filename().string().find("-impostor-") != std::string::npos)
      impostorLogs += slurp(log.path());
  }
  EXPECT_NE(impostorLogs.find(" failed: another device (KYP\\x1b[2J9) came back on the slot\n"),
            std::string::npos)
      << impostorLogs;
  EXPECT_EQ(impostorLogs.find('\x1b'), std::string::npos);
  EXPECT_EQ(sims_["impostor"]->bundle(2), db_);
  EXPECT_EQ(sims_["impostor"]->bundle(3), fw_);
  EXPECT_FALSE(sims_["impostor"]->hasBundle(4));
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

// What no file could fit, a size that is no integer of 0 or more or a digest
// that is not 64 hex digits, would leave the download unchecked: the station
// refuses to start, in one line naming the field and the release, before it
// downloads anything (the database, fetched first, is well formed).
TEST_F(Station, RefusesChecksThatNoFileCouldFit) {
  fs::create_directories(work_ / "www/releases");
  writeFile(work_ / "www/releases/kyp-db-2.kydb", db_);
  writeFile(work_ / "www/releases/kyp-fw-2.bin", fw_);
  const std::string size =
      "error: bad releases.json: size of the firmware dated \"2\" (file \"kyp-fw-2.bin\") is not "
      "an integer of 0 or more\n";
  const std::string sha256 =
      "error: bad releases.json: sha256 of the firmware dated \"2\" (file \"kyp-fw-2.bin\") is "
      "not 64 hex digits\n";
  struct {
    std::string fields;
    std::string error;
  } cases[] = {
      {R"("size": "6")", size},
      {R"("size": 1e30)", size},
      {R"("size": -1)", size},
      {R"("sha256": "deadbeef")", sha256},
      {R"("sha256": ")" + std::string(64, 'g') + "\"", sha256},
      {R"("sha256": 12)", sha256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    writeFile(work_ / "www/releases/releases.json",
              R"({"database": [{"date": "2", "file": "kyp-db-2.kydb"}],
                "firmware": [{"date": "2", "file": "kyp-fw-2.bin", )" +
                  c.fields + "}]}");
    nginxServer server(work_ / "www");
    const processResult r = station({"-dir", work_ / "nowhere", "-url", server.url(), "-once"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.find("error: ")), c.error);
    EXPECT_EQ(r.out.find("watching"), std::string::npos);
    EXPECT_EQ(r.out.find("downloaded"), std::string::npos) << r.out;
  }
}

// A log folder that is no folder ends the station at its start, before
// anything is downloaded, so that no device update goes unlogged.
TEST_F(Station, ALogFolderThatIsNoneEndsTheStationAtItsStart) {
  fs::create_directories(work_ / "www/releases");
  writeFile(work_ / "www/releases/kyp-db-2.kydb", db_);
  writeFile(work_ / "www/releases/releases.json",
            R"({"database": [{"date": "2", "file": "kyp-db-2.kydb"}]})");
  writeFile(work_ / "file", "x");
  nginxServer server(work_ / "www");
  const processResult r = station(
      {"-dir", work_ / "nowhere", "-url", server.url(), "-log", work_ / "file/logs", "-once"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kyp-station: -log \"" + (work_ / "file/logs") + "\": not a directory\n");
  EXPECT_EQ(r.out, "");
  for (const auto& e : fs::directory_iterator(work_.path())) {
    EXPECT_EQ(e.path().filename().string().rfind("kyp-update", 0), std::string::npos);
  }
}

// SIGINT in the middle of the transfers: once, the stop is told at once, the
// bundles on the wire finish, no further bundle is begun, and the summary
// closes the run; twice, the transfers are cut off, each device fails as
// aborted, the summary closes the run and the process ends by the signal.
// Either way every port is given back as it was found.
TEST_F(Station, StopsOnSignals) {
  struct {
    const char* name;
    int signals;
    int status;
  } cases[] = {{"once", 1, 1}, {"twice", 2, 128 + SIGINT}};
  writeFile(work_ / "bundles/kyp-db-1.kydb", sampleBytes(64 * 1024, 'd'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::signal(SIGINT, SIG_DFL);
    std::map<std::string, std::string> settings;
    for (const char* slot : {"a", "b"})
      settings[slot] =
          lineSettings(plug(slot, std::string("KYP") + slot, {"-baud", "115200"}).port());
    childProcess run(
        {builtProgram("kyp-station"), "-dev", dev(), "-dir", work_ / "bundles", "-json"},
        {.unprivileged = true});
    ASSERT_TRUE(waitFor([&] {
      return !sims_["a"]->events("data-begin").empty() && !sims_["b"]->events("data-begin").empty();
    }));
    for (int i = 0; i < c.signals; ++i) {
      ASSERT_EQ(::kill(run.pid(), SIGINT), 0);
      std::this_thread::sleep_for(100ms);
    }
    std::string out;
    for (std::string line; !(line = run.readLine(20s)).empty();) out += line + "\n";
    EXPECT_EQ(run.stop(), c.status);
    int done = -1, failed = -1;
    const std::vector<event> events = parseEvents(out, done, failed);
    ASSERT_FALSE(events.empty());
    const auto stopping = std::find_if(events.begin(), events.end(),
                                       [](const event& e) { return e.Event == "stopping"; });
    ASSERT_NE(stopping, events.end());
    EXPECT_EQ(stopping->Percent, 2);  // devices on the wire
    // An abort tells the last step of progress shown for its device.
    std::map<std::string, int> shown;
    for (const event& e : events) {
      if (e.Event == "sending") shown[e.Slot] = 0;
      if (e.Event == "progress") shown[e.Slot] = e.Percent;
      if (e.Event == "failed" && c.signals == 2) {
        EXPECT_EQ(e.Error,
                  "aborted during hazard database at " + std::to_string(shown[e.Slot]) + "%");
      }
    }
    for (const event& e : events) {
      if (e.Event != "failed") continue;
      if (c.signals == 1) {
        EXPECT_EQ(e.Error, "stopped before the next bundle");
      } else {
        EXPECT_TRUE(
            std::regex_match(e.Error, std::regex("aborted during hazard database at [0-9]+%")))
            << e.Error;
      }
    }
    for (auto& [slot, sim] : sims_) {
      SCOPED_TRACE(slot);
      EXPECT_EQ(lineSettings(sim->port()), settings[slot]);
      EXPECT_EQ(openAsOrdinaryProcess(sim->port()), 0) << "the port is still held";
      EXPECT_EQ(sim->bundle(1) == slurp(work_ / "bundles/kyp-db-1.kydb"), c.signals == 1);
      EXPECT_FALSE(sim->hasBundle(2));
    }
    EXPECT_EQ(failed, 2);
    sims_.clear();
  }
}

// Reads the station's events until each of (slot, event name) has come,
// keeping every line read in out; false where they don't all come in time.
bool readUntil(childProcess& run, std::string& out,
               std::vector<std::pair<std::string, std::string>> awaited) {
  for (std::string line; !awaited.empty() && !(line = run.readLine(30s)).empty();) {
    out += line + "\n";
    std::erase_if(awaited, [&](const auto& a) {
      return line.find("\"slot\": \"" + a.first + "\"") != std::string::npos &&
             line.find("\"event\": \"" + a.second + "\"") != std::string::npos;
    });
  }
  return awaited.empty();
}

// A device is updated once per run: plugged in again it is left alone, by its
// identity where it has one, else by its slot until that has been empty for
// 10 s; another device on the same slot is updated.
TEST_F(Station, UpdatesEachDeviceOnce) {
  plug("a", "KYP1");
  plug("n", "");
  childProcess run(
      {builtProgram("kyp-station"), "-dev", dev(), "-dir", work_ / "bundles", "-json"});
  std::string out;
  ASSERT_TRUE(readUntil(run, out, {{"a", "done"}, {"n", "done"}}));

  for (const char* slot : {"a", "n"}) {
    sims_.erase(slot);
    ASSERT_TRUE(readUntil(run, out, {{slot, "gone"}}));
  }
  plug("a", "KYP1");
  plug("n", "");
  std::this_thread::sleep_for(1s);
  sims_.erase("a");
  sims_.erase("n");
  const auto nGone = std::chrono::steady_clock::now();
  plug("a", "KYP2");
  ASSERT_TRUE(readUntil(run, out, {{"a", "done"}})) << out;
  std::this_thread::sleep_until(nGone + 10500ms);
  plug("n", "");
  ASSERT_TRUE(readUntil(run, out, {{"n", "done"}}));

  // In another slot, the updated device is told apart from a new one.
  plug("b", "KYP1");
  ASSERT_TRUE(readUntil(run, out, {{"b", "skipped"}}));

  ASSERT_EQ(::kill(run.pid(), SIGINT), 0);
  for (std::string line; !(line = run.readLine(20s)).empty();) out += line + "\n";
  EXPECT_EQ(run.stop(), 0);
  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(out, done, failed);
  EXPECT_EQ(done, 4);
  EXPECT_EQ(failed, 0);
  std::vector<std::string> found;
  for (const event& e : events) {
    if (e.Event == "found") found.push_back(e.Slot + " " + e.Device);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"a KYP1", "n null", "a KYP2", "n null"}));
  // The updated device plugged in again is told so, with when and where.
  const auto skipped = std::find_if(events.begin(), events.end(),
                                    [](const event& e) { return e.Event == "skipped"; });
  ASSERT_NE(skipped, events.end());
  EXPECT_EQ(skipped->Slot + " " + skipped->Device, "b KYP1");
}

// A slot that shows a device again within 10 s of its going shows the same
// device: with -again, one with an identity is left alone when its own last
// restart brings it back, and one without is left alone when plugged in
// again some seconds after it went, well past a restart's length.
TEST_F(Station, AReturnWithinTenSecondsIsTheSameDevice) {
  plug("a", "KYP1", {"-come-back", "1500"});
  plug("n", "");
  childProcess run(
      {builtProgram("kyp-station"), "-dev", dev(), "-dir", work_ / "bundles", "-json", "-again"});
  std::string out;
  ASSERT_TRUE(readUntil(run, out, {{"a", "done"}, {"n", "done"}}));
  sims_.erase("n");
  ASSERT_TRUE(readUntil(run, out, {{"n", "gone"}}));
  const auto nGone = std::chrono::steady_clock::now();
  // Back after its last restart, it has started a third time.
  ASSERT_TRUE(waitFor([&] { return sims_["a"]->events("start").size() >= 3; }));
  std::this_thread::sleep_until(nGone + 7s);
  plug("n", "");
  // The scan that finds a device plugged in after both has seen both.
  plug("z", "KYP9");
  ASSERT_TRUE(readUntil(run, out, {{"z", "found"}}));

  ASSERT_EQ(::kill(run.pid(), SIGINT), 0);
  for (std::string line; !(line = run.readLine(30s)).empty();) out += line + "\n";
  EXPECT_EQ(run.stop(), 1);
  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(out, done, failed);
  EXPECT_EQ(done, 2);
  std::vector<std::string> found;
  for (const event& e : events) {
    if (e.Event == "found") found.push_back(e.Slot + " " + e.Device);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"a KYP1", "n null", "z KYP9"}));
  EXPECT_FALSE(sims_["a"]->hasBundle(3));
}

// Whether the main thread of process pid holds SIGINT back.
bool holdsInterrupts(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigBlk:")) {
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
    }
  }
  return false;
}

// Bundles fetched from the server share one scratch directory, which is gone
// once the station has ended.
TEST_F(Station, DownloadsIntoOneScratchDirectoryLeftNowhere) {
  fs::create_directories(work_ / "www/releases");
  fs::create_directories(work_ / "tmp");
  writeFile(work_ / "www/releases/kyp-db-2.kydb", db_);
  writeFile(work_ / "www/releases/kyp-fw-2.bin", fw_);
  writeFile(work_ / "www/releases/releases.json",
            R"({"database": [{"date": "2", "file": "kyp-db-2.kydb"}], )"
            R"("firmware": [{"date": "2", "file": "kyp-fw-2.bin"}]})");
  nginxServer server(work_ / "www");
  childProcess run(
      {builtProgram("kyp-station"), "-dev", dev(), "-dir", work_ / "nowhere", "-url", server.url()},
      {.setEnv = {"TMPDIR=" + work_ / "tmp"}});
  std::string line;
  while (!(line = run.readLine(30s)).empty() && !line.starts_with("watching ")) {
  }
  ASSERT_TRUE(line.starts_with("watching ")) << "the station never watched";

  std::vector<std::string> scratch;
  for (const auto& dir : fs::directory_iterator(work_ / "tmp")) {
    for (const auto& file : fs::directory_iterator(dir.path())) {
      scratch.push_back(dir.path().filename().string() + "/" + file.path().filename().string());
    }
  }
  std::sort(scratch.begin(), scratch.end());
  ASSERT_EQ(scratch.size(), 2u);
  EXPECT_EQ(scratch[0].substr(scratch[0].find('/')), "/kyp-db-2.kydb");
  EXPECT_EQ(scratch[1].substr(scratch[1].find('/')), "/kyp-fw-2.bin");
  EXPECT_EQ(scratch[0].substr(0, scratch[0].find('/')), scratch[1].substr(0, scratch[1].find('/')));

  // It takes its signals itself before it says that it watches.
  ASSERT_TRUE(holdsInterrupts(run.pid()));
  ASSERT_EQ(::kill(run.pid(), SIGINT), 0);
  while (!run.readLine(30s).empty()) {
  }
  EXPECT_EQ(run.stop(), 0);
  EXPECT_TRUE(fs::is_empty(work_ / "tmp"));
}

// With -jobs 1 the second device waits for the first to be done.
TEST_F(Station, JobsLimitTheDevicesAtOnce) {
  plug("a", "KYP1");
  plug("b", "KYP2");
  const processResult r = station({"-dir", work_ / "bundles", "-once", "-json", "-jobs", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(r.out, done, failed);
  EXPECT_EQ(done, 2);
  std::vector<std::string> order;
  for (const event& e : events) {
    if (e.Event == "sending" || e.Event == "done") order.push_back(e.Slot + " " + e.Event);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a sending", "a sending", "a done", "b sending",
                                             "b sending", "b done"}));
}

// A device unplugged in the middle of a bundle: the operator reads how far
// the bundle got, and -once ends the run with it, however long -wait would
// have waited for a first device.
TEST_F(Station, SaysHowFarAnUnpluggedBundleGot) {
  plug("a", "KYP5", {"-baud", "115200", "-unplug", "10000"});
  const processResult r = station({"-dir", work_ / "bundles", "-once", "-wait", "3600"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.out, std::regex("\na \\(KYP5\\): failed: unplugged during hazard database at [0-9]+%: "
                        "plug it in again to retry\n")))
      << r.out;
}

// tmux from the Debian package (the process support runs programs by path).
const std::string kTmux = "/usr/bin/tmux";

// The screen of a tmux pane as a person would see it.
std::string screenOf(const std::string& socket) {
  return runProcess({kTmux, "-L", socket, "capture-pane", "-p"}).out;
}

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// On a terminal the station draws one row per slot and redraws it in place:
// the screen shows each slot once, with its outcome, and the summary below.
TEST_F(Station, DrawsATableOnATerminal) {
  plug("good", "KYP1", {"-baud", "115200"});
  plug("rejecting", "", {"-reject", "4"});
  const std::string socket = "kyp-station-test-" + std::to_string(::getpid());
  const processResult started =
      runProcess({kTmux, "-L", socket, "new-session", "-d", "-x", "120", "-y", "30",
                  builtProgram("kyp-station") + " -dev " + dev() + " -dir " + work_ / "bundles" +
                      " -once; sleep 60"});
  ASSERT_EQ(started.status, 0) << started.err << started.out;
  std::string screen;
  const bool ended = waitFor(
      [&] {
        screen = screenOf(socket);
        return screen.find("1 updated, 1 failed") != std::string::npos;
      },
      60s);
  runProcess({kTmux, "-L", socket, "kill-server"});
  ASSERT_TRUE(ended) << screen;
  EXPECT_EQ(countOf(screen, "SLOT"), 1) << screen;
  EXPECT_EQ(countOf(screen, "\ngood "), 1) << screen;
  EXPECT_EQ(countOf(screen, "\nrejecting "), 1) << screen;
  EXPECT_TRUE(std::regex_search(screen, std::regex("\ngood +KYP1 +0:[0-9]{2} +done\n"))) << screen;
  EXPECT_TRUE(std::regex_search(
      screen,
      std::regex("\nrejecting +- +0:[0-9]{2} +FAILED: refused the hazard database: flash full\n")))
      << screen;
}

// Bundles downloaded from the server stay in the scratch directory while the
// devices get them, and the directory goes when the run ends.
TEST_F(Station, DownloadedBundlesLastTheRun) {
  fs::create_directories(work_ / "www/releases");
  writeFile(work_ / "www/releases/kyp-db-2.kydb", db_);
  writeFile(work_ / "www/releases/kyp-fw-2.bin", fw_);
  writeFile(work_ / "www/releases/releases.json",
            R"({"database": [{"date": "2", "file": "kyp-db-2.kydb"}],
                "firmware": [{"date": "2", "file": "kyp-fw-2.bin"}]})");
  nginxServer server(work_ / "www");
  plug("a", "KYP1");
  const processResult r = station({"-dir", work_ / "nowhere", "-url", server.url(), "-once"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sims_["a"]->bundle(1), db_);
  EXPECT_EQ(sims_["a"]->bundle(2), fw_);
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
      {"a word after the options",
       {"-dev", "tree", "extra", "-once"},
       2,
       "unexpected argument: extra"},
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

// Whether each simulated device got the database and then the firmware,
// each once, and nothing more.
void expectEachBundleOnce(const simulator& sim, const std::string& db, const std::string& fw) {
  EXPECT_EQ(sim.bundle(1), db);
  EXPECT_EQ(sim.bundle(2), fw);
  EXPECT_FALSE(sim.hasBundle(3));
}

// Reads the station's lines until it ends, after a SIGINT where it still runs.
std::string endOf(childProcess& run, std::string out) {
  ::kill(run.pid(), SIGINT);
  for (std::string line; !(line = run.readLine(30s)).empty();) out += line + "\n";
  return out;
}

// A restart longer than the wait: with -restart-wait long enough the device
// is awaited; without, it fails with the reason, and when it comes back it
// gets the bundle it lacks and never the first twice. Either way it counts
// as one device, updated.
class SlowStation : public Station {};
TEST_F(SlowStation, ARestartLongerThanTheWait) {
  fs::create_directories(work_ / "dev2");
  plug("a", "KYP1", {"-come-back", "40000"});
  plug("b", "KYP2", {"-come-back", "40000"}, work_ / "dev2");
  childProcess patient({builtProgram("kyp-station"), "-dev", dev(), "-dir", work_ / "bundles",
                        "-json", "-once", "-restart-wait", "60"});
  childProcess plain(
      {builtProgram("kyp-station"), "-dev", work_ / "dev2", "-dir", work_ / "bundles", "-json"});
  std::string waited;
  for (std::string line; !(line = patient.readLine(120s)).empty();) waited += line + "\n";
  EXPECT_EQ(patient.stop(), 0);
  std::string resumed;
  ASSERT_TRUE(readUntil(plain, resumed, {{"b", "failed"}, {"b", "done"}}));
  resumed = endOf(plain, resumed);
  EXPECT_EQ(plain.stop(), 0);

  int done = -1, failed = -1;
  EXPECT_EQ(road(parseEvents(waited, done, failed), "a"), kFullRoad);
  EXPECT_EQ(done, 1);
  const std::vector<event> events = parseEvents(resumed, done, failed);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(failed, 0);
  for (const event& e : events) {
    if (e.Event == "failed") {
      EXPECT_EQ(e.Error, "did not come back on its slot within 30 s");
    }
  }
  expectEachBundleOnce(*sims_["a"], db_, fw_);
  expectEachBundleOnce(*sims_["b"], db_, fw_);
}

// One serial on two devices: the by-id name moves to the newest, while the
// first, updated, is still plugged in. Both are updated, each bundle once,
// with a warning that names the identity and both slots.
TEST_F(Station, ASharedSerialUpdatesBothDevices) {
  plug("a", "000000000000");
  childProcess run(
      {builtProgram("kyp-station"), "-dev", dev(), "-dir", work_ / "bundles", "-json"});
  std::string out;
  ASSERT_TRUE(readUntil(run, out, {{"a", "done"}}));
  plug("b", "000000000000");
  ASSERT_TRUE(readUntil(run, out, {{"b", "warning"}, {"b", "done"}}));
  out = endOf(run, out);
  EXPECT_EQ(run.stop(), 0);
  int done = -1, failed = -1;
  parseEvents(out, done, failed);
  EXPECT_EQ(done, 2);
  EXPECT_NE(out.find("000000000000 names two devices, on a and on b"), std::string::npos) << out;
  for (const char* slot : {"a", "b"}) {
    SCOPED_TRACE(slot);
    expectEachBundleOnce(*sims_[slot], db_, fw_);
  }
}

// Two by-path links to one node are one device: one job, each bundle once.
TEST_F(Station, TwoLinksToOneNodeAreOneDevice) {
  // The device stays on its node through its restarts: a restart onto a new
  // node would leave the twin link to a name the next pty may take again.
  simulator& sim = plug("a", "KYP1");
  fs::create_symlink(sim.port(), work_ / "dev/serial/by-path/a-twin");
  const processResult r = station({"-dir", work_ / "bundles", "-json", "-once"});
  EXPECT_EQ(r.status, 0) << r.err;
  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(r.out, done, failed);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(road(events, "a-twin").empty());
  expectEachBundleOnce(sim, db_, fw_);
}

// Without by-path links, slots are node names: the station says so, and a
// device that restarts onto a new node (ttyACM0, then ttyACM1) gets its
// firmware there, once, as the one device it is. The links stand for the
// nodes: the test moves them as the kernel would.
TEST_F(Station, NodeSlotsFollowARestartOntoANewNode) {
  simulator sim({"-come-back", "1500"});
  fs::create_symlink(sim.port(), work_ / "dev/ttyACM0");
  std::atomic<bool> over{false};
  std::thread kernel([&] {
    size_t starts = 1;
    for (int number = 1; !over; std::this_thread::sleep_for(20ms)) {
      const std::vector<simEvent> started = sim.events("start");
      if (sim.events("away").size() >= starts) {
        for (const auto& link : fs::directory_iterator(work_ / "dev")) fs::remove(link.path());
      }
      if (started.size() > starts) {
        fs::create_symlink(started.back().Detail,
                           fs::path(dev()) / ("ttyACM" + std::to_string(number++)));
        starts = started.size();
      }
    }
  });
  const processResult r = station({"-dir", work_ / "bundles", "-json", "-once"});
  over = true;
  kernel.join();
  EXPECT_EQ(r.status, 0) << r.err;
  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(r.out, done, failed);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(failed, 0);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().Event, "warning");
  EXPECT_EQ(road(events, "ttyACM0"),
            std::vector<std::string>(kFullRoad.begin(), kFullRoad.begin() + 4));
  EXPECT_EQ(road(events, "ttyACM1"),
            std::vector<std::string>(kFullRoad.begin() + 4, kFullRoad.end()));
  expectEachBundleOnce(sim, db_, fw_);
}

// A device that failed is tried again when it is plugged in again, with or
// without an identity, and counts once, by its last outcome.
TEST_F(Station, AFailedDeviceIsRetriedWhenPluggedInAgain) {
  plug("a", "KYP1", {"-reject", "4"});
  plug("n", "", {"-reject", "4"});
  childProcess run(
      {builtProgram("kyp-station"), "-dev", dev(), "-dir", work_ / "bundles", "-json"});
  std::string out;
  ASSERT_TRUE(readUntil(run, out, {{"a", "failed"}, {"n", "failed"}}));
  for (const char* slot : {"a", "n"}) {
    sims_.erase(slot);
    ASSERT_TRUE(readUntil(run, out, {{slot, "gone"}}));
  }
  plug("a", "KYP1");
  plug("n", "");
  ASSERT_TRUE(readUntil(run, out, {{"a", "done"}, {"n", "done"}}));
  out = endOf(run, out);
  EXPECT_EQ(run.stop(), 0);
  int done = -1, failed = -1;
  parseEvents(out, done, failed);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(failed, 0);
}

// A stop under -jobs 1 while the first device sends its firmware: the
// devices waiting for their turn are never begun, and each ends stopped, in
// the events, the summary (counted apart), the record, a log of its own and
// the metrics, which count no update under way any more; the exit status
// says that not every device was updated.
TEST_F(Station, AStopEndsTheDevicesWaitingAsStopped) {
  writeFile(work_ / "bundles/kyp-fw-1.bin", sampleBytes(64 * 1024, 'f'));
  for (const char* slot : {"a", "b", "c"}) {
    plug(slot, std::string("KYP") + slot, {"-baud", "115200"});
  }
  childProcess run({builtProgram("kyp-station"), "-dev", dev(), "-dir", work_ / "bundles", "-json",
                    "-jobs", "1", "-log", work_ / "logs", "-record", work_ / "record.jsonl",
                    "-metrics", work_ / "station.prom"});
  ASSERT_TRUE(waitFor([&] { return sims_["a"]->events("data-begin").size() >= 2; }, 60s));
  ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
  std::string out;
  for (std::string line; !(line = run.readLine(30s)).empty();) out += line + "\n";
  EXPECT_EQ(run.stop(), 1);

  EXPECT_NE(out.find(R"("event": "summary", "done": 1, "failed": 0, "stopped": 2})"),
            std::string::npos)
      << out;
  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(out, done, failed);
  EXPECT_EQ(road(events, "a"), kFullRoad);
  const std::string record = slurp(work_ / "record.jsonl");
  std::map<std::string, std::string> logs;
  for (const auto& e : fs::directory_iterator(work_ / "logs")) {
    const std::string name = e.path().filename();
    const size_t slot = name.find('-') + 1;
    logs[name.substr(slot, name.rfind('-') - slot)] = slurp(e.path());
  }
  EXPECT_EQ(logs.size(), 3u);
  for (const char* slot : {"b", "c"}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(road(events, slot), (std::vector<std::string>{"found", "stopped"}));
    const size_t line = record.find(std::string(R"("slot": ")") + slot + "\"");
    ASSERT_NE(line, std::string::npos) << record;
    const std::string entry = record.substr(line, record.find('\n', line) - line);
    EXPECT_NE(entry.find(R"("result": "stopped", "error": null)"), std::string::npos) << entry;
    EXPECT_EQ(entry.find(R"("sent": true)"), std::string::npos) << entry;
    EXPECT_TRUE(logs[slot].ends_with(" stopped before its update began\n")) << logs[slot];
    EXPECT_FALSE(sims_[slot]->hasBundle(1));
  }
  const std::string metrics = slurp(work_ / "station.prom");
  EXPECT_NE(metrics.find("\nkyp_station_devices_active 0\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("\nkyp_station_devices_total{result=\"stopped\"} 2\n"), std::string::npos)
      << metrics;
}

// An identity pointed at the node of another device while both send, where it
// comes first among that node's names: the warning, and no second job on the
// node; each device is updated, each bundle once.
TEST_F(Station, AnIdentityMovedOntoABusyNodeStartsNoSecondJob) {
  writeFile(work_ / "bundles/kyp-db-1.kydb", sampleBytes(64 * 1024, 'd'));
  simulator& first = plug("a", "KYP1", {"-baud", "115200", "-come-back", "1500"});
  simulator& second = plug("b", "KYP2", {"-baud", "115200", "-come-back", "1500"});
  childProcess run(
      {builtProgram("kyp-station"), "-dev", dev(), "-dir", work_ / "bundles", "-json", "-once"});
  ASSERT_TRUE(waitFor(
      [&] { return !first.events("data-begin").empty() && !second.events("data-begin").empty(); }));
  fs::create_symlink(second.port(), work_ / "moved");
  fs::rename(work_ / "moved", work_ / "dev/serial/by-id/KYP1");
  std::string out;
  for (std::string line; !(line = run.readLine(60s)).empty();) out += line + "\n";
  EXPECT_EQ(run.stop(), 0);
  int done = -1, failed = -1;
  parseEvents(out, done, failed);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(failed, 0);
  EXPECT_NE(out.find("KYP1 names two devices, on a and on b"), std::string::npos) << out;
  for (const char* slot : {"a", "b"}) {
    SCOPED_TRACE(slot);
    expectEachBundleOnce(*sims_[slot], slurp(work_ / "bundles/kyp-db-1.kydb"), fw_);
  }
}

// Entries of by-path that are no serial devices (a file, a folder, links to
// /dev/null and to a folder) are passed over, each with one warning about the
// station, not a slot, however often the slots are scanned; the device beside
// them is updated and the run ends well.
TEST_F(Station, EntriesThatAreNoDevicesArePassedOver) {
  simulator& sim = plug("a", "KYP1", {"-come-back", "1500"});
  const std::string byPath = work_ / "dev/serial/by-path";
  writeFile(byPath + "/usb-file", "");
  fs::create_directories(byPath + "/usb-folder");
  fs::create_symlink("/dev/null", byPath + "/usb-null");
  fs::create_symlink(work_ / "logs", byPath + "/usb-to-folder");

  const processResult r = station({"-dir", work_ / "bundles", "-once", "-json"});
  EXPECT_EQ(r.status, 0) << r.err;
  int done = -1, failed = -1;
  parseEvents(r.out, done, failed);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(failed, 0);
  std::vector<std::string> warnings;
  static const std::regex kTime(R"(^\{"time": "[^"]*", )");
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(R"("event": "warning")") != std::string::npos) {
      warnings.push_back(std::regex_replace(line, kTime, "{"));
    }
  }
  const auto warning = [](const std::string& text) {
    return R"({"event": "warning", "message": "serial/by-path/)" + text + ": passed over\"}";
  };
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                warning("usb-file is no serial device"),
                warning("usb-folder is no serial device"),
                warning("usb-null leads to /dev/null, which is no serial device"),
                warning("usb-to-folder leads to " + fs::canonical(work_ / "logs").string() +
                        ", which is no serial device"),
            }));
  // Its restart took its links away and back: the slots were scanned again and again.
  EXPECT_GE(sim.events("start").size(), 2u);
  expectEachBundleOnce(sim, db_, fw_);
}

// A device without identity that restarts slower than -restart-wait fails,
// comes back late and starts anew; failing so a second time, its slot is
// held with the likely cause: what comes back late is sent nothing, and
// shows gone when unplugged.
TEST_F(SlowStation, ASlowRestartWithoutIdentityHoldsItsSlot) {
  simulator& slow = plug("a", "", {"-come-back", "12000"});
  childProcess run({builtProgram("kyp-station"), "-dev", dev(), "-dir", work_ / "bundles", "-json",
                    "-restart-wait", "2"});
  std::string out;
  ASSERT_TRUE(readUntil(run, out, {{"a", "failed"}}));
  ASSERT_TRUE(readUntil(run, out, {{"a", "failed"}}));
  ASSERT_TRUE(waitFor([&] { return slow.events("start").size() >= 3; }, 30s));
  // The scan that finds a device plugged in after it came back has seen it.
  plug("z", "KYP9");
  ASSERT_TRUE(readUntil(run, out, {{"z", "found"}}));
  EXPECT_FALSE(slow.hasBundle(3));
  sims_.erase("a");
  ASSERT_TRUE(readUntil(run, out, {{"a", "gone"}}));
  out = endOf(run, out);
  EXPECT_EQ(run.stop(), 1);

  int done = -1, failed = -1;
  const std::vector<event> events = parseEvents(out, done, failed);
  std::vector<std::string> errors;
  int found = 0;
  for (const event& e : events) {
    if (e.Slot != "a") continue;
    if (e.Event == "found") ++found;
    if (e.Event == "failed") errors.push_back(e.Error);
  }
  EXPECT_EQ(found, 2);
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "did not come back on its slot within 2 s",
                        "devices on this slot take longer than -restart-wait (2 s) to come back"}));
}

}  // namespace
}  // namespace kyp::testing
