#include "bundle_bytes.h"

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Writes over the file where it stands, as an editor or a copy without a
// rename does: same inode.
void overwriteInPlace(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
  ::close(fd);
}

TEST(BundleBytes, ReadsTheBytesTheirDigestAndTheFile) {
  testing::tempDir dir;
  testing::writeFile(dir / "kyp-fw-1.bin", "abc");
  const result<bundleBytes> read = readBundle(dir / "kyp-fw-1.bin");
  ASSERT_TRUE(read.ok()) << read.err().text();
  EXPECT_EQ(*read.value().Data, "abc");
  EXPECT_EQ(read.value().Sha256, kAbcDigest);
  EXPECT_EQ(read.value().Stamp.Size, 3);
}

TEST(BundleBytes, RefusesWhatIsNoRegularFileWithoutWaiting) {
  testing::tempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir / "dir.bin").c_str(), 0700), 0);
  EXPECT_EQ(readBundle(dir / "fifo.bin").err().text(), dir / "fifo.bin is not a regular file");
  EXPECT_EQ(readBundle(dir / "dir.bin").err().text(), dir / "dir.bin is not a regular file");
  EXPECT_EQ(readBundle(dir / "none.bin").err().text(),
            "open " + dir / "none.bin: no such file or directory");
}

// Every way a bundle can change after it was read is told, so that the
// device is failed before a byte goes out; a file left alone is not.
TEST(BundleBytes, TellsAFileChangedAfterItWasRead) {
  struct {
    const char* name;
    std::function<void(const std::string&, const std::string&)> change;
    bool changed;
  } cases[] = {
      {"left alone", [](const std::string&, const std::string&) {}, false},
      {"replaced by a rename",
       [](const std::string& path, const std::string& dir) {
         testing::writeFile(dir + "/other", "abd");
         ASSERT_EQ(std::rename((dir + "/other").c_str(), path.c_str()), 0);
       },
       true},
      {"overwritten in place, same size",
       [](const std::string& path, const std::string&) { overwriteInPlace(path, "abd"); }, true},
      {"overwritten in place, its times put back",
       [](const std::string& path, const std::string&) {
         // Past the file system clock's tick, so that the change time moves.
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         overwriteInPlace(path, "abd");
         const timespec past[2] = {{1600000000, 0}, {1600000000, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
       },
       true},
      {"grown",
       [](const std::string& path, const std::string&) { testing::writeFile(path, "abcd"); }, true},
      {"removed", [](const std::string& path, const std::string&) { ::unlink(path.c_str()); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::tempDir dir;
    const std::string path = dir / "kyp-fw-1.bin";
    testing::writeFile(path, "abc");
    // Dated in the past, so that a write at once after the read shows in
    // the times however coarse the file system's clock is.
    const timespec past[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    const result<bundleBytes> read = readBundle(path);
    ASSERT_TRUE(read.ok());
    c.change(path, dir.path());
    const error err = unchangedSince(path, read.value().Stamp);
    if (!c.changed) {
      EXPECT_FALSE(err) << err.text();
      continue;
    }
    EXPECT_EQ(err.text(), path +
                              " changed after the start; nothing of it was sent (restart the "
                              "station to check and send the new file)");
  }
}

}  // namespace
}  // namespace kyp
