#include "slot_scan.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/paths.h"

namespace kyp {
namespace {

struct entry {
  std::string Name;
  std::string Node;  // the node it finally leads to; "" where it leads nowhere
};

struct dirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using dirHandle = std::unique_ptr<DIR, dirCloser>;

// The node that an entry of dir (at path) finally leads to; "" where it leads nowhere.
std::string resolved(DIR* dir, const std::string& path, const std::string& name) {
  // A tree may hold thousands of dangling links: one stat by the name alone
  // rules each of them out, where realpath reads every element of the path.
  struct stat node {};
  if (::fstatat(::dirfd(dir), name.c_str(), &node, 0) != 0) return "";
  char buffer[PATH_MAX];
  return ::realpath(joinPath(path, name).c_str(), buffer) ? buffer : "";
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
    if (name != "." && name != ".." && keep(name)) found.push_back({std::move(name), ""});
  }
  std::sort(found.begin(), found.end(),
            [](const entry& a, const entry& b) { return a.Name < b.Name; });
  for (entry& e : found) e.Node = resolved(dir.get(), path, e.Name);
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

}  // namespace

std::vector<slotDevice> scanSlots(const std::string& dev) {
  std::vector<entry> links = entries(joinPath(dev, "serial/by-path"), anyName);
  std::vector<slotDevice> found = links.empty() ? slotsOf(entries(dev, isUsbSerialName), true)
                                                : slotsOf(std::move(links), false);
  const std::map<std::string, std::string> ids = identities(dev);
  for (slotDevice& d : found) {
    if (const auto id = ids.find(d.Node); id != ids.end()) d.Identity = id->second;
  }
  return found;
}

}  // namespace kyp
