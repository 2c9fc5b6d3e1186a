#include "replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp::index {
namespace {

using testing::slurp;
using testing::tempDir;
using testing::writeFile;

// What a path is, by its mode with the link followed: "" where nothing is.
std::string kindAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  if (S_ISREG(st.st_mode)) return "file";
  if (S_ISCHR(st.st_mode)) return "character device";
  if (S_ISFIFO(st.st_mode)) return "FIFO";
  if (S_ISDIR(st.st_mode)) return "directory";
  return "other";
}

// A rename puts a plain file in the place of whatever was there: only
// nothing, a regular file or a link to one is replaced; a device reached by
// a link, a FIFO or a folder is refused as what it is, and stays.
TEST(ReplaceFile, ReplacesOnlyARegularFile) {
  tempDir dir;
  writeFile(dir / "regular", "old");
  writeFile(dir / "target", "old");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "null").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  const struct {
    const char* name;
    std::string path;
    std::string error;  // "" where replaced
    std::string kindAfter;
  } cases[] = {
      {"nothing there", dir / "new", "", "file"},
      {"a regular file", dir / "regular", "", "file"},
      {"a link to a regular file", dir / "link", "", "file"},
      {"a dangling link", dir / "dangling", "", "file"},
      {"a link to /dev/null", dir / "null", dir / "null is a character device, not a regular file",
       "character device"},
      {"a FIFO", dir / "fifo", dir / "fifo is a FIFO, not a regular file", "FIFO"},
      {"a folder", dir / "folder", dir / "folder is a directory, not a regular file", "directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const error err = replaceFile(c.path, "new", 0644);
    EXPECT_EQ(err.text(), c.error);
    EXPECT_EQ(kindAt(c.path), c.kindAfter);
    if (c.error.empty()) {
      EXPECT_EQ(slurp(c.path), "new");
    }
  }
  EXPECT_EQ(kindAt("/dev/null"), "character device");
  // No temporary file left beside any of them: only theirs have a dot.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename().string().find('.'), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace kyp::index
