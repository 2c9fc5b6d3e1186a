#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kyp {

// Where a device stands, for the counts and for what needs the operator.
enum class rowGroup { updating, waiting, done, failed, skipped, stopped, gone };

// One device's row, as the table view keeps it.
struct tableRow {
  std::string Slot;                   // as the file system names it, unescaped
  std::optional<std::string> Device;  // its identity, unescaped
  std::string Time;                   // such as "1:05"
  std::string State;                  // escaped for the terminal
  rowGroup Group = rowGroup::waiting;
};

struct tableLook {
  int Columns = 80;
  int Lines = 24;
  bool Colour = false;  // failed rows red, done rows green
};

// "3 updating, 1 waiting, 12 done, 1 failed, 2 skipped, 1 stopped": the groups that
// have any device, in that order (gone last), "no devices yet" for none; with
// "; <n> not listed" where rows were left out for want of lines.
std::string countsLine(const std::vector<tableRow>& rows, size_t unlisted);

// The table's lines, top to bottom, each within the look's width less its
// last column (so that no line makes the terminal wrap) and no more lines
// than it has: the header (SLOT, DEVICE, TIME, STATE), a row per device in
// the order given, the latest notes (warnings, the stop), and the counts
// line. Slots are shown by their USB tail and identities by their serial
// where that tells them apart (short_names), texts escaped, and a text too
// long for its column is cut with "…". Where the rows don't all fit, those
// updating, failed or waiting come first and the rest are only counted.
std::vector<std::string> tableLines(const std::vector<tableRow>& rows,
                                    const std::vector<std::string>& notes, const tableLook& look);

}  // namespace kyp
