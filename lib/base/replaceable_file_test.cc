/*
 * Makes files of several kinds in a temporary directory, with links to some, and compares the
 * error text replaceableFile gives for each with the exact one wanted.
 */
#include "base/replaceable_file.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

// Only nothing or a regular file, the link followed, may be replaced; what
// else is there is named by its kind, its path escaped for a terminal.
TEST(ReplaceableFile, OnlyNothingOrARegularFile) {
  testing::tempDir dir;
  testing::writeFile(dir / "file", "x");
  ASSERT_EQ(::symlink((dir / "file").c_str(), (dir / "to-file").c_str()), 0);
  // Nothing named "gone" is ever made, so this link dangles.
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "to-null").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The name holds a raw escape byte, which the error must show as the four characters \x1b.
  ASSERT_EQ(::mkdir((dir / "d\x1b[2J").c_str(), 0700), 0);
  const unique_fd sock(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sockPath = dir / "sock";
  // Strictly less leaves room for the ending NUL, which copy doesn't write; the zeroed address
  // supplies it.
  ASSERT_LT(sockPath.size(), sizeof address.sun_path);
  sockPath.copy(address.sun_path, sockPath.size());
  // bind makes the socket's file; nothing need listen, as only its kind is looked at.
  ASSERT_EQ(::bind(sock.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  // A message begins with the path, so dir / "fifo is a FIFO, ..." joins the directory to the rest
  // of the text in one step. The last case fails with ENOTDIR, not ENOENT, and so is an error
  // rather than a free place.
  struct {
    const char* name;
    std::string path;
    std::string want;  // "" where it may be replaced
  } cases[] = {
      {"missing", dir / "none", ""},
      {"regular file", dir / "file", ""},
      {"link to a regular file", dir / "to-file", ""},
      {"dangling link", dir / "dangling", ""},
      {"character device", "/dev/null", "/dev/null is a character device, not a regular file"},
      {"link to a character device", dir / "to-null",
       dir / "to-null is a character device, not a regular file"},
      {"FIFO", dir / "fifo", dir / "fifo is a FIFO, not a regular file"},
      {"socket", sockPath, sockPath + " is a socket, not a regular file"},
      {"directory", dir / "d\x1b[2J", dir / "d\\x1b[2J is a directory, not a regular file"},
      {"under a file", dir / "file/x", dir / "file/x: not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const error err = replaceableFile(c.path);
    EXPECT_EQ(err.text(), c.want);
    EXPECT_EQ(err.failed(), !c.want.empty());
  }
}

}  // namespace
}  // namespace kyp
