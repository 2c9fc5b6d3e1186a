#include "version_state.h"

#include <filesystem>

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/null_device.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

namespace fs = std::filesystem;

// A version is recorded over a regular file only: a device node put in its
// place after it was read, or a link to one, is left as it is.
TEST(VersionState, RecordsOverARegularFileOnly) {
  testing::tempDir dir;
  result<versionState> state = versionState::open(dir / "state");
  ASSERT_TRUE(state.ok()) << state.err().text();
  const keyId id = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::string file = state.value().fileOf(id);
  EXPECT_FALSE(state.value().record(id, 7));
  EXPECT_EQ(testing::slurp(file), "7\n");

  fs::remove(file);
  ASSERT_EQ(::symlink("/dev/null", file.c_str()), 0);
  EXPECT_EQ(state.value().record(id, 8).text(),
            "state: " + file + " is a character device, not a regular file");
  EXPECT_TRUE(fs::is_symlink(file));

  fs::remove(file);
  if (!testing::makeNullDevice(file)) GTEST_SKIP() << "no device node may be made here";
  EXPECT_EQ(state.value().record(id, 8).text(),
            "state: " + file + " is a character device, not a regular file");
  EXPECT_TRUE(testing::isNullDevice(file));
}

}  // namespace
}  // namespace kyp
