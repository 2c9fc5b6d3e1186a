#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kyp {

// The operator's names for the slots of a bench (-labels), such as "A1" for
// the socket marked so on the fixture. A label stands for its slot wherever
// the operator reads one: the table, the plain lines, the logs and their
// file names.
class slotLabels {
 public:
  // The label of slot, or none.
  std::optional<std::string> of(const std::string& slot) const;
  // What the operator reads for slot: its label, else the slot itself.
  std::string shown(const std::string& slot) const;
  bool empty() const { return bySlot_.empty(); }

  // Reads the file at path a line at a time, so that a file of any size
  // takes the memory of its labels alone: one "LABEL SLOT" a line (blanks and
  // tabs between), blank lines and lines whose first word begins with "#"
  // left out, a line end of "\r\n" taken as "\n". A label is printable text
  // without spaces (no control, invisible character or byte that is not
  // UTF-8) of 256 bytes at most, on a line of 4096 bytes at most; each label
  // and each slot is named once. Errors read "<path>:<line>: <what>", or
  // "open <path>: <reason>" or "read <path>: <reason>" where it can't be read.
  static result<slotLabels> load(const std::string& path);

 private:
  // Takes one line (or its first bytes, where cut), the number-th of name.
  error add(std::string_view line, bool cut, int number, const std::string& name,
            std::set<std::string, std::less<>>& taken);

  std::map<std::string, std::string, std::less<>> bySlot_;
};

}  // namespace kyp
