#include "minisign/small_file.h"

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

using testing::tempDir;
using testing::writeFile;

// Only a regular file is read, within its bound. A FIFO holding more than the
// bound, with a writer that stays, and a device that pours out bytes are
// refused as what they are, not read to the bound; each error names the path
// once, or not at all for a caller that names it.
TEST(SmallFile, ReadsARegularFileWithinItsBoundAndNothingElse) {
  constexpr size_t kLimit = 8;
  tempDir dir;
  writeFile(dir / "fits", "12345678");
  writeFile(dir / "over", "123456789");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const unique_fd writer(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(writer.valid());
  // Enough for both reads below, so that neither waits for more.
  ASSERT_EQ(::write(writer.get(), "123456789123456789", 18), 18);
  ASSERT_EQ(::symlink("/dev/null", (dir / "null").c_str()), 0);
  const struct {
    const char* name;
    std::string path;
    std::string text;  // where read
    std::string named, unnamed;
  } cases[] = {
      {"at the bound", dir / "fits", "12345678", "", ""},
      {"past the bound", dir / "over", "", dir / "over is larger than 8 bytes",
       "larger than 8 bytes"},
      {"missing", dir / "none", "", "open " + dir / "none" + ": no such file or directory",
       "open: no such file or directory"},
      {"FIFO", fifo, "", fifo + " is no regular file", "no regular file"},
      {"link to /dev/null", dir / "null", "", dir / "null is no regular file", "no regular file"},
      {"endless device", "/dev/zero", "", "/dev/zero is no regular file", "no regular file"},
      {"directory", dir.path(), "", dir.path() + " is no regular file", "no regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const result<std::string> named = readSmallFile(c.path, kLimit);
    const result<std::string> unnamed = readSmallFileUnnamed(c.path, kLimit);
    if (c.named.empty()) {
      ASSERT_TRUE(named.ok()) << named.err().text();
      ASSERT_TRUE(unnamed.ok()) << unnamed.err().text();
      EXPECT_EQ(named.value(), c.text);
      EXPECT_EQ(unnamed.value(), c.text);
      continue;
    }
    ASSERT_FALSE(named.ok());
    ASSERT_FALSE(unnamed.ok());
    EXPECT_EQ(named.err().text(), c.named);
    EXPECT_EQ(unnamed.err().text(), c.unnamed);
  }
}

}  // namespace
}  // namespace kyp
