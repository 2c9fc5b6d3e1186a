#include "service_record.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/format.h"
#include "base/json_string.h"
#include "base/system_error.h"

namespace kyp {
namespace {

// Built by concatenation: a format would escape what jsonQuoted gives for a
// terminal, which is no JSON.
std::string quotedOrNull(const std::optional<std::string>& text) {
  return text ? jsonQuoted(*text) : "null";
}

std::string bundleJson(const recordedBundle& b) {
  return "{\"kind\": " + jsonQuoted(b.Kind) + ", \"file\": " + jsonQuoted(b.File) +
         ", \"source\": " + jsonQuoted(b.Source) + ", \"size\": " + std::to_string(b.Size) +
         ", \"sha256\": " + jsonQuoted(b.Sha256) + ", \"sent\": " + (b.Sent ? "true" : "false") +
         "}";
}

// The regular file open at written, opened again at path for reading its
// last byte: through a descriptor of its own, so that the one that writes
// keeps its flags. None where it is no regular file (a device has no last
// byte to look at), may not be read, or is no longer the file at path.
unique_fd sameFileToRead(const std::string& path, int written) {
  struct stat w {};
  if (::fstat(written, &w) != 0 || !S_ISREG(w.st_mode)) return unique_fd();
  unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat r {};
  if (!fd.valid() || ::fstat(fd.get(), &r) != 0 || r.st_dev != w.st_dev || r.st_ino != w.st_ino) {
    return unique_fd();
  }
  return fd;
}

}  // namespace

std::string recordLine(const serviceEntry& e) {
  std::string line =
      "{\"schema\": " + std::to_string(e.Schema) + ", \"station\": " + jsonQuoted(e.Station) +
      ", \"host\": " + jsonQuoted(e.Host) + ", \"slot\": " + jsonQuoted(e.Slot) +
      ", \"label\": " + quotedOrNull(e.Label) + ", \"device\": " + quotedOrNull(e.Device) +
      ", \"node\": " + jsonQuoted(e.Node) + ", \"started\": " + jsonQuoted(e.Started) +
      ", \"ended\": " + jsonQuoted(e.Ended) + ", \"result\": " + jsonQuoted(e.Result) +
      ", \"error\": " + quotedOrNull(e.Error) + ", \"bundles\": [";
  for (size_t i = 0; i < e.Bundles.size(); ++i) {
    if (i > 0) line += ", ";
    line += bundleJson(e.Bundles[i]);
  }
  return line + "]}\n";
}

result<serviceRecord> serviceRecord::open(const std::string& path) {
  serviceRecord record;
  record.path_ = path;
  // Never blocking: a pipe put in the file's place after the start's check
  // fails the open or a write, which is told, rather than holding the loop.
  record.fd_.reset(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644));
  if (!record.fd_.valid()) return errorf("open %s: %s", path, describeErrno(errno));
  record.tail_ = sameFileToRead(path, record.fd_.get());
  return record;
}

bool serviceRecord::endsMidLine() const {
  if (!tail_.valid()) return false;
  struct stat st {};
  if (::fstat(tail_.get(), &st) != 0 || st.st_size == 0) return false;
  char last = '\n';
  return ::pread(tail_.get(), &last, 1, st.st_size - 1) == 1 && last != '\n';
}

error serviceRecord::append(const std::string& line) {
  // Looked at before every line, not once at the open: another station may
  // append to the same record meanwhile. Should its line be under way as
  // this looks, the line end lands after it whole (O_APPEND), and costs a
  // blank line, which readers pass over, never a line.
  const std::string text = endsMidLine() ? "\n" + line : line;
  // One write(2): O_APPEND puts it at the end whole, where a loop of writes
  // could leave part of a line after a failure, or let another writer's
  // line in between.
  ssize_t written = 0;
  do {
    written = ::write(fd_.get(), text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return errorf("write %s: %s", path_, describeErrno(errno));
  if (static_cast<size_t>(written) != text.size()) {
    return errorf("write %s: only %d of %d bytes written", path_, written, text.size());
  }
  if (::fsync(fd_.get()) != 0) return errorf("fsync %s: %s", path_, describeErrno(errno));
  return {};
}

}  // namespace kyp
