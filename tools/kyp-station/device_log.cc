#include "device_log.h"

#include <cerrno>

#include <fcntl.h>

#include "base/format.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "base/write_all.h"
#include "event_json.h"

namespace kyp {
namespace {

// The RFC 3339 time of the events without its separators, for a file name.
std::string compactTime(std::chrono::system_clock::time_point time) {
  std::string text = rfc3339(time);
  std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
  return text;
}

}  // namespace

result<deviceLog> deviceLog::open(const std::string& dir, const std::string& slot,
                                  std::chrono::system_clock::time_point start) {
  deviceLog log;
  if (dir.empty()) return log;
  // A slot's name is one element of a directory, so it can't lead elsewhere.
  const std::string path = joinPath(dir, compactTime(start) + "-" + slot + ".log");
  log.fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!log.fd_.valid()) return errorf("open %s: %s", path, describeErrno(errno));
  return log;
}

void deviceLog::write(std::string_view text) {
  if (fd_.valid()) (void)writeAll(fd_.get(), text);
}

}  // namespace kyp
