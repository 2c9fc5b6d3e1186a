#include "slot_scan.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

#include <dirent.h>

#include "base/paths.h"

namespace kyp {
namespace {

std::vector<std::string> entryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// The node a path finally leads to; "" where it leads nowhere.
std::string resolved(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? buffer : "";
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
  const std::string byId = joinPath(dev, "serial/by-id");
  std::map<std::string, std::string> byNode;
  for (const std::string& name : entryNames(byId)) {
    const std::string node = resolved(joinPath(byId, name));
    if (!node.empty()) byNode.emplace(node, name);
  }
  return byNode;
}

std::vector<slotDevice> linkedSlots(const std::string& dev) {
  const std::string byPath = joinPath(dev, "serial/by-path");
  std::vector<slotDevice> found;
  for (const std::string& name : entryNames(byPath)) {
    const std::string node = resolved(joinPath(byPath, name));
    if (!node.empty()) found.push_back({name, node, std::nullopt});
  }
  return found;
}

std::vector<slotDevice> nodeSlots(const std::string& dev) {
  std::vector<slotDevice> found;
  for (const std::string& name : entryNames(dev)) {
    if (!isUsbSerialName(name)) continue;
    const std::string node = resolved(joinPath(dev, name));
    if (!node.empty()) found.push_back({name, node, std::nullopt, true});
  }
  return found;
}

}  // namespace

std::vector<slotDevice> scanSlots(const std::string& dev) {
  std::vector<slotDevice> found = linkedSlots(dev);
  if (found.empty() && entryNames(joinPath(dev, "serial/by-path")).empty()) found = nodeSlots(dev);
  const std::map<std::string, std::string> ids = identities(dev);
  for (slotDevice& d : found) {
    if (const auto id = ids.find(d.Node); id != ids.end()) d.Identity = id->second;
  }
  return found;
}

std::optional<slotDevice> scanSlot(const std::string& dev, const std::string& slot) {
  for (slotDevice& d : scanSlots(dev)) {
    if (d.Slot == slot) return std::move(d);
  }
  return std::nullopt;
}

}  // namespace kyp
