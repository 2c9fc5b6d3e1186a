// The built kyp-update given a bundle larger than the memory it may have,
// under a lowered address-space limit: one error line and status 1, before the
// port is opened, instead of an abort.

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

}  // namespace
