// The built kyp-update started with standard streams closed: whatever the
// caller closed, no file it opens later (the bundle, the port) stands in for
// one, so the device gets the bundle byte for byte and nothing else.

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "serial/testing/pty_pair.h"

#include "support/process.h"
#include "support/sample_bytes.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace {

using namespace kyp::testing;
using kyp::testing::ptyPair;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(StandardStreams, ClosedStreamsNeverReachTheDevice) {
  struct {
    std::string name;
    std::string closing;  // shell redirections
    std::vector<std::string> device;
    int status;
  } cases[] = {
      {"input", "<&-", {}, 0},
      // The progress figures would be written into the port.
      {"output", ">&-", {}, 0},
      // Only a failure writes on standard error: the rejected bundle's line.
      {"error", "2>&-", {"-reject-bundle"}, 1},
      {"all three", "<&- >&- 2>&-", {"-reject-bundle"}, 1},
  };
  tempDir dir;
  const std::string bundle = dir / "kyp-db-1.kydb";
  writeFile(bundle, sampleBytes(20000));
  std::vector<std::unique_ptr<simulator>> sims;
  std::vector<std::future<processResult>> runs;
  for (const auto& c : cases) {
    sims.push_back(std::make_unique<simulator>(c.device));
    const std::vector<std::string> argv = {"/bin/bash",
                                           "-c",
                                           "exec \"$@\" " + c.closing,
                                           "bash",
                                           builtProgram("kyp-update"),
                                           "-port",
                                           sims.back()->port(),
                                           "-file",
                                           bundle};
    runs.push_back(std::async(std::launch::async, [argv] { return runProcess(argv); }));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(runs[i].get().status, cases[i].status);
  }
  // Stray text would reach the device right after the updater's last write.
  std::this_thread::sleep_for(300ms);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    simulator& sim = *sims[i];
    sim.stop();
    EXPECT_TRUE(sim.bundle(1) == sampleBytes(20000)) << "the device received other bytes";
    EXPECT_EQ(sim.events("header").size(), 1u);
    for (const simEvent& line : sim.events("line")) ADD_FAILURE() << "device got " << line.Detail;
  }
}

// The same in an update run with both bundles next to the updater: each
// bundle arrives as it is.
TEST(StandardStreams, ClosedOutputInAnUpdateRun) {
  tempDir app;
  const std::string updater = app / "kyp-update";
  std::filesystem::copy_file(builtProgram("kyp-update"), updater);
  writeFile(app / "kyp-db-1.kydb", sampleBytes(9000, 'd'));
  writeFile(app / "kyp-fw-1.bin", sampleBytes(5000, 'f'));
  tempDir tmp;
  simulator sim;
  const processResult r =
      runProcess({"/bin/bash", "-c", "exec \"$@\" >&-", "bash", updater, "-port", sim.port()},
                 {.setEnv = {"TMPDIR=" + tmp.path()}});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sim.bundle(1) == sampleBytes(9000, 'd')) << "the device received other bytes";
  EXPECT_TRUE(sim.bundle(2) == sampleBytes(5000, 'f')) << "the device received other bytes";
}

// With standard error closed, the port could take the place of descriptor 2,
// and a fatal line written while it is open (a failed allocation is the one
// that can come then) would go into the device. Descriptor 2 must be anything
// but the device while the port is open.
TEST(StandardStreams, WithStandardErrorClosedThePortNeverBecomesIt) {
  tempDir dir;
  writeFile(dir / "b.kydb", "data");
  ptyPair device;
  childProcess updater({"/bin/bash", "-c", "exec \"$@\" 2>&-", "bash", builtProgram("kyp-update"),
                        "-port", device.path(), "-file", dir / "b.kydb"});
  const std::string header = device.receiveUntil("\n", 10s);
  ASSERT_EQ(header, "#KYPUPD 4\n");
  std::error_code failed;
  const fs::path standardError =
      fs::read_symlink("/proc/" + std::to_string(updater.pid()) + "/fd/2", failed);
  EXPECT_FALSE(failed) << failed.message();
  EXPECT_EQ(standardError, "/dev/null");
}

}  // namespace
