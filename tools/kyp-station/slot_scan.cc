#include "slot_scan.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "base/format.h"
#include "base/paths.h"

namespace kyp {
namespace {

struct entry {
  std::string Name;
  std::string Node;  // the serial node it finally leads to; "" where it leads to none
  // Where it leads to something that is no serial node: the path it
  // resolves to, or "" where the entry is itself no link.
  std::optional<std::string> Other;
};

struct dirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using dirHandle = std::unique_ptr<DIR, dirCloser>;

// Where the entry name of dir (at path) finally leads, into e.
void resolve(DIR* dir, const std::string& path, entry& e) {
  // A tree may hold thousands of dangling links: one stat by the name alone
  // rules each of them out, where realpath reads every element of the path.
  struct stat node {};
  if (::fstatat(::dirfd(dir), e.Name.c_str(), &node, 0) != 0) return;
  char buffer[PATH_MAX];
  const char* real = ::realpath(joinPath(path, e.Name).c_str(), buffer);
  if (serialNode(node.st_mode, node.st_rdev)) {
    if (real) e.Node = real;
    return;
  }
  struct stat self {};
  const bool link = ::fstatat(::dirfd(dir), e.Name.c_str(), &self, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(self.st_mode);
  e.Other = link && real ? real : "";
}

bool anyName(const std::string&) {
  return true;
}

// The entries of the directory at path whose names pass keep, in byte order
// of their names; none where it can't be read.
std::vector<entry> entries(const std::string& path, bool (*keep)(const std::string&)) {
  std::vector<entry> found;
  const dirHandle dir(::opendir(path.c_str()));
  if (!dir) return found;
  while (const dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && keep(name)) found.push_back({std::move(name), "", {}});
  }
  std::sort(found.begin(), found.end(),
            [](const entry& a, const entry& b) { return a.Name < b.Name; });
  for (entry& e : found) resolve(dir.get(), path, e);
  return found;
}

bool isUsbSerialName(const std::string& name) {
  for (const char* family : {"ttyACM", "ttyUSB"}) {
    const std::string prefix = family;
    if (name.size() > prefix.size() && name.starts_with(prefix) &&
        std::isdigit(static_cast<unsigned char>(name[prefix.size()]))) {
      return true;
    }
  }
  return false;
}

std::map<std::string, std::string> identities(const std::string& dev) {
  std::map<std::string, std::string> byNode;
  for (entry& e : entries(joinPath(dev, "serial/by-id"), anyName)) {
    if (!e.Node.empty()) byNode.emplace(std::move(e.Node), std::move(e.Name));
  }
  return byNode;
}

std::vector<slotDevice> slotsOf(std::vector<entry> listed, bool byNode) {
  std::vector<slotDevice> found;
  for (entry& e : listed) {
    if (e.Node.empty()) continue;
    found.push_back({std::move(e.Name), std::move(e.Node), std::nullopt, byNode});
  }
  return found;
}

std::string passedOverLine(const entry& e) {
  if (e.Other->empty()) return format("serial/by-path/%s is no serial device: passed over", e.Name);
  return format("serial/by-path/%s leads to %s, which is no serial device: passed over", e.Name,
                *e.Other);
}

}  // namespace

bool serialNode(mode_t mode, dev_t device) {
  if (!S_ISCHR(mode)) return false;
  const unsigned int family = major(device);
  return (family >= 136 && family <= 143) || family == 166 || family == 188;
}

std::vector<slotDevice> scanSlots(const std::string& dev, std::vector<std::string>* passedOver) {
  std::vector<entry> links = entries(joinPath(dev, "serial/by-path"), anyName);
  if (passedOver) {
    for (const entry& e : links) {
      if (e.Other) passedOver->push_back(passedOverLine(e));
    }
  }
  std::vector<slotDevice> found = links.empty() ? slotsOf(entries(dev, isUsbSerialName), true)
                                                : slotsOf(std::move(links), false);
  const std::map<std::string, std::string> ids = identities(dev);
  for (slotDevice& d : found) {
    if (const auto id = ids.find(d.Node); id != ids.end()) d.Identity = id->second;
  }
  return found;
}

}  // namespace kyp
