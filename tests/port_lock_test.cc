// Two runs of the built kyp-update on one port, with the privilege that passes
// over a terminal's exclusive flag: the second finds the port busy and leaves
// the first one's upload alone.

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace {

using namespace kyp::testing;
using namespace std::chrono_literals;

bool waitForEvent(const simulator& sim, const std::string& kind) {
  for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    if (!sim.events(kind).empty()) return true;
  }
  return false;
}

TEST(PortLock, SecondRunOnABusyPortLeavesTheFirstAlone) {
  tempDir dir;
  const std::string first = dir / "kyp-db-1.kydb", second = dir / "kyp-fw-2.bin";
  // About 8 s on the wire at the device's speed: the second run comes in the middle.
  writeFile(first, sampleBytes(96 * 1024, 'd'));
  writeFile(second, sampleBytes(5000, 'f'));
  simulator sim({"-baud", "115200"});
  const std::string program = builtProgram("kyp-update");
  auto firstRun = std::async(std::launch::async, [&] {
    return runProcess({program, "-port", sim.port(), "-file", first});
  });
  ASSERT_TRUE(waitForEvent(sim, "data-begin"));

  const processResult r = runProcess({program, "-port", sim.port(), "-file", second});
  EXPECT_EQ(r.out, "Quorvel KYP updater\ndevice port: " + sim.port() + "\n");
  EXPECT_EQ(r.err,
            "error: open " + sim.port() + ": Serial port busy (is the KYP plugged in and on?)\n");
  EXPECT_EQ(r.status, 1);

  const processResult done = firstRun.get();
  EXPECT_EQ(done.err, "");
  EXPECT_EQ(done.status, 0);
  EXPECT_TRUE(done.out.ends_with("done.\n")) << done.out;
  EXPECT_TRUE(sim.bundle(1) == sampleBytes(96 * 1024, 'd')) << "the first bundle was disturbed";
  sim.stop();
  EXPECT_EQ(sim.events("header").size(), 1u);
}

}  // namespace
