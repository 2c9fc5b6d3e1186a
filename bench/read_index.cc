/*
 * Feeds an index file to readReleases through a byteSource over a file descriptor and turns the
 * outcome into an exit status.
 */
#include "read_index.h"

#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "http/byte_source.h"
#include "releases/release_reader.h"

namespace kyp::bench {
namespace {

class fileSource : public byteSource {
 public:
  // A failed open leaves fd_ at -1 and shows up as "read failed" from the first next().
  explicit fileSource(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~fileSource() override { ::close(fd_); }
  // A copy would close the same descriptor twice.
  fileSource(const fileSource&) = delete;
  fileSource& operator=(const fileSource&) = delete;

  result<std::string_view> next() override {
    const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n < 0) return error("read failed");
    // The view points into buffer_, which the next call overwrites; at end of file it is empty.
    return std::string_view(buffer_, static_cast<size_t>(n));
  }

 private:
  int fd_;
  char buffer_[65536];
};

}  // namespace

int readIndexFile(const char* path) {
  fileSource source(path);
  releases index;
  if (error err = readReleases(source, index)) {
    std::fprintf(stderr, "read: %s\n", err.text().c_str());
    return 1;
  }
  // The reader keeps the newest release of each list.
  return index.Firmware.size() == 1 && index.Database.size() == 1 ? 0 : 1;
}

}  // namespace kyp::bench
