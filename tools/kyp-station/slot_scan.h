#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kyp {

// A device as the file system shows it on one slot (a physical USB port).
struct slotDevice {
  std::string Slot;  // the by-path link's name, or the node's name
  std::string Node;  // the device node it leads to, symbolic links resolved
  // The name of the by-id link to the same node; where several lead to it,
  // the first of them in byte order, so that a slot keeps one identity.
  std::optional<std::string> Identity;
  // No by-path links to go by: the slot is the node's own name, which a
  // restart may change.
  bool ByNode = false;
};

// The devices present under dev: each link of dev/serial/by-path whose node
// exists is a slot; where that directory has none, each ttyACM and ttyUSB
// node of dev itself (the nodes that port detection chooses from) is one. In
// byte order of the slots' names. A directory that is missing or can't be
// read has nothing in it.
std::vector<slotDevice> scanSlots(const std::string& dev);

}  // namespace kyp
