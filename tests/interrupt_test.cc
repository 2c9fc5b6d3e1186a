// The built kyp-update, run by an ordinary user, interrupted by SIGINT, SIGTERM
// or SIGHUP in the middle of an update run: it gives the port back as it found
// it, removes its scratch directory, and ends as killed by that signal.

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/line_settings.h"
#include "support/privilege.h"
#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/scripted_server.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace kyp::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kBundle = sampleBytes(64 * 1024, 'd');

// Files anywhere under dir.
int filesUnder(const std::string& dir) {
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) count += entry.is_regular_file();
  return count;
}

template <class Condition>
bool waitFor(Condition done) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    if (done()) return true;
  }
  return false;
}

TEST(Interrupt, GivesThePortBackAndRemovesTheScratchDirectory) {
  struct {
    std::string name;
    int signal;
    bool duringDownload;  // else during the upload of the downloaded bundle
  } cases[] = {
      {"SIGINT in the upload", SIGINT, false},
      {"SIGTERM in the upload", SIGTERM, false},
      {"SIGHUP in the upload", SIGHUP, false},
      {"SIGINT in the download", SIGINT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whatever the test was started with, the updater gets the default actions.
    std::signal(c.signal, SIG_DFL);
    tempDir work;
    fs::create_directories(work / "app");
    fs::create_directories(work / "tmp");
    const std::string updater = work / "app/kyp-update";
    fs::copy_file(builtProgram("kyp-update"), updater);
    scriptedServer server([&](const std::string& head) {
      if (head.starts_with("GET /releases/releases.json ")) {
        return okReply(R"({"database": [{"date": "2026-12-01", "file": "kyp-db-1.kydb"}]})");
      }
      if (!c.duringDownload) return okReply(kBundle);
      return scriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBundle.size()) +
                               "\r\n\r\n" + kBundle.substr(0, 1000),
                           true};
    });
    simulator sim({"-baud", "115200"});
    const std::string settings = lineSettings(sim.port());

    childProcess run({updater, "-port", sim.port(), "-url", server.url()},
                     {.setEnv = {"TMPDIR=" + work / "tmp"}, .unprivileged = true});
    if (c.duringDownload) {
      ASSERT_TRUE(waitFor([&] { return filesUnder(work / "tmp") == 1; }));
    } else {
      ASSERT_TRUE(waitFor([&] { return !sim.events("data-begin").empty(); }));
    }
    ASSERT_EQ(::kill(run.pid(), c.signal), 0);
    while (!run.readLine().empty()) {
    }
    EXPECT_EQ(run.stop(), 128 + c.signal);

    EXPECT_TRUE(fs::is_empty(work / "tmp")) << "the scratch directory was left behind";
    EXPECT_EQ(lineSettings(sim.port()), settings) << "line settings were left behind";
    EXPECT_EQ(openAsOrdinaryProcess(sim.port()), 0) << "the port is still held";
  }
}

}  // namespace
}  // namespace kyp::testing
