#include "device_log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <fcntl.h>

#include "base/format.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "base/write_all.h"

namespace kyp {
namespace {

std::string compactTime(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count() % 1000));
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
