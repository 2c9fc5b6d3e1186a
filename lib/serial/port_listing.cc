// listSerialPorts (declared in find_port.h): which device nodes count as
// serial ports on Linux.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "serial/find_port.h"

namespace kyp {
namespace {

constexpr std::string_view kFamilies[] = {"ttyS",   "ttyHS",  "ttyUSB", "ttyACM",
                                          "ttyAMA", "rfcomm", "ttyO",   "ttymxc"};

// Whether a family name stands anywhere in name with a decimal digit right after it.
bool namesSerialNode(std::string_view name) {
  for (std::string_view family : kFamilies) {
    for (size_t at = name.find(family); at != std::string_view::npos;
         at = name.find(family, at + 1)) {
      const size_t digit = at + family.size();
      if (digit < name.size() && std::isdigit(static_cast<unsigned char>(name[digit]))) {
        return true;
      }
    }
  }
  return false;
}

// Built-in serial ports exist as nodes whether or not hardware stands behind
// them; one that can't be opened as a terminal is left out. The probe only
// looks: it writes no settings and touches no modem line, since the port may
// be in use by something else. Nor does it wait: an open that waited for the
// carrier of a port with nothing behind it would hold up the listing for good.
bool answersAsTerminal(const std::string& path, portCalls& calls) {
  const unique_fd fd(calls.open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  termios tio{};
  return ::tcgetattr(fd.get(), &tio) == 0;
}

bool needsProbe(std::string_view name) {
  return name.starts_with("ttyS") || name.starts_with("ttyHS");
}

result<std::vector<std::string>> readNames(const std::string& dir) {
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), ::closedir);
  if (!stream) return errorf("open %s: %s", dir, describeErrno(errno));
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) break;
    names.emplace_back(entry->d_name);
  }
  if (errno != 0) return errorf("read %s: %s", dir, describeErrno(errno));
  return names;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  // An entry that vanished since the listing is passed over with the directories.
  return ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
}

}  // namespace

result<std::vector<std::string>> listSerialPorts(const std::string& dir, portCalls& calls) {
  result<std::vector<std::string>> names = readNames(dir);
  if (!names.ok()) return names.err();
  std::sort(names.value().begin(), names.value().end());
  std::vector<std::string> ports;
  for (const std::string& name : names.value()) {
    if (!namesSerialNode(name)) continue;
    const std::string path = dir + "/" + name;
    if (isDirectory(path)) continue;
    if (needsProbe(name) && !answersAsTerminal(path, calls)) continue;
    ports.push_back(path);
  }
  return ports;
}

}  // namespace kyp
