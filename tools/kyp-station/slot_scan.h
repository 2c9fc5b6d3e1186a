#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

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

// Whether a file of this mode and device number can be a KYP: a character
// device of the pseudo-terminals' terminal sides (majors 136 to 143), ttyACM
// (166) or ttyUSB (188).
bool serialNode(mode_t mode, dev_t device);

// The devices present under dev: each entry of dev/serial/by-path that
// leads to a serial node is a slot; where that directory has no entry at
// all, each ttyACM and ttyUSB node of dev itself (the nodes that port
// detection chooses from) is one. A serial node is a character device of a
// USB serial family (ttyACM, ttyUSB) or the terminal side of a
// pseudo-terminal, told by its major number, so that a link to /dev/null, a
// file or a folder is never taken for a device; by-id links count only
// where they lead to one too. In byte order of the slots' names. A
// directory that is missing or can't be read has nothing in it.
//
// Where passedOver is given, it gets a line for each entry of by-path that
// leads to something other than a serial node, such as "serial/by-path/x
// leads to /dev/null, which is no serial device: passed over". A link
// that leads nowhere is passed over without a word: it is what an unplug
// leaves behind until the links catch up.
std::vector<slotDevice> scanSlots(const std::string& dev,
                                  std::vector<std::string>* passedOver = nullptr);

}  // namespace kyp
