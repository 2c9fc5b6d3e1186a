// The built kyp-update under a lowered address-space limit: given a bundle
// larger than the memory it may have, one error line and status 1, before the
// port is opened, instead of an abort; against a device that never ends its
// line, memory that stays bounded.

#include <algorithm>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/simulator.h"
#include "support/temp_dir.h"

namespace {

using namespace kyp::testing;

TEST(Memory, BundleLargerThanMemoryFailsBeforeThePort) {
#ifdef KYP_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  tempDir dir;
  // Sparse: it takes no room on the disk.
  const std::string huge = dir / "kyp-fw-huge.bin";
  writeFile(huge, "");
  ASSERT_EQ(::truncate(huge.c_str(), 4LL << 30), 0);
  for (const std::string& bundle : {std::string("/dev/zero"), huge}) {
    SCOPED_TRACE(bundle);
    simulator sim;
    const processResult r =
        runProcess({"/usr/bin/prlimit", "--as=536870912", builtProgram("kyp-update"), "-port",
                    sim.port(), "-file", bundle});
    EXPECT_EQ(r.out, "Quorvel KYP updater\ndevice port: " + sim.port() + "\n");
    EXPECT_EQ(r.err, "error: read " + bundle + ": cannot allocate memory\n");
    EXPECT_EQ(r.status, 1);
    sim.stop();
    EXPECT_EQ(sim.events("open").size(), 0u);
  }
}

// A device that answers each header with a line running on for 4 s without a
// line end, hundreds of megabytes at full speed: the updater keeps the first
// 64 KiB of each line, so it runs within 64 MiB of address space, and each
// attempt ends at the line's end, past its 3 s. About 19 s: the pause and four
// attempts, each as short as the wait's own time limit allows.
TEST(Memory, EndlessDeviceLineKeepsMemoryBounded) {
#ifdef KYP_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  constexpr long long kLimit = 64 << 20;
  tempDir dir;
  const std::string bundle = dir / "kyp-db-1.kydb";
  writeFile(bundle, "data");
  simulator sim({"-endless", "4000"});
  const processResult r =
      runProcess({"/usr/bin/prlimit", "--as=" + std::to_string(kLimit), builtProgram("kyp-update"),
                  "-port", sim.port(), "-file", bundle});
  EXPECT_EQ(r.out, "Quorvel KYP updater\ndevice port: " + sim.port() +
                       "\n  sending kyp-db-1.kydb (0 KB)…\n");
  EXPECT_EQ(r.err, "error: timed out waiting for #KYPRDY\n");
  EXPECT_EQ(r.status, 1);
  sim.stop();
  EXPECT_EQ(sim.events("header").size(), 4u);
  long long longest = 0;
  for (const auto& line : sim.events("run-on-end")) {
    longest = std::max(longest, std::stoll(line.Detail));
  }
  EXPECT_GT(longest, kLimit) << "no line outgrew the limit: the test shows nothing";
}

}  // namespace
