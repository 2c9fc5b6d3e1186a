#include "table_layout.h"

#include <algorithm>
#include <array>

#include "base/escape.h"
#include "base/format.h"
#include "display_width.h"
#include "short_names.h"

namespace kyp {
namespace {

constexpr size_t kStateFloor = 12;  // "firmware 40%": shrunk no further while a name can give
constexpr size_t kNameFloor = 8;
constexpr size_t kGap = 2;

constexpr const char* kRed = "\x1b[31m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kPlainColour = "\x1b[m";

bool needsOperator(rowGroup g) {
  return g == rowGroup::updating || g == rowGroup::failed || g == rowGroup::waiting;
}

// The texts of a row as shown, names shortened and escaped.
struct shownRow {
  std::string Slot, Device, Time, State;
  rowGroup Group;
};

std::vector<shownRow> shownRows(const std::vector<tableRow>& rows) {
  std::vector<std::string> slots, identities;
  for (const tableRow& r : rows) {
    slots.push_back(r.Slot);
    if (r.Device) identities.push_back(*r.Device);
  }
  const std::vector<std::string> shortSlots = distinctShortNames(slots, slotTail);
  const std::vector<std::string> shortIds = distinctShortNames(identities, serialPart);
  std::vector<shownRow> shown;
  size_t id = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string device = rows[i].Device ? controlEscaped(shortIds[id++]) : "-";
    shown.push_back(
        {controlEscaped(shortSlots[i]), device, rows[i].Time, rows[i].State, rows[i].Group});
  }
  return shown;
}

// The rows that get a line: all where they fit, else those that need the
// operator first, each part in the order given.
std::vector<shownRow> listed(std::vector<shownRow> rows, size_t room) {
  if (rows.size() <= room) return rows;
  std::stable_partition(rows.begin(), rows.end(),
                        [](const shownRow& r) { return needsOperator(r.Group); });
  rows.resize(room);
  return rows;
}

struct columns {
  size_t Slot = 4, Device = 6, Time = 5, State = 5;
};

void shrinkWidest(size_t& a, size_t& b) {
  --(a >= b ? a : b);
}

// The natural widths of the columns, given up where the line would not fit:
// the state first down to its floor, then the longer name down to its floor,
// then either down to nothing.
columns widthsFor(const std::vector<shownRow>& rows, size_t width) {
  columns c;
  for (const shownRow& r : rows) {
    c.Slot = std::max(c.Slot, displayWidth(r.Slot));
    c.Device = std::max(c.Device, displayWidth(r.Device));
    c.Time = std::max(c.Time, displayWidth(r.Time));
    c.State = std::max(c.State, displayWidth(r.State));
  }
  const size_t fixed = c.Time + 3 * kGap;
  const size_t room = width > fixed ? width - fixed : 0;
  // The state gives way down to its floor, then the names down to theirs,
  // then both down to a column.
  while (c.Slot + c.Device + c.State > room) {
    const size_t name = std::max(c.Slot, c.Device);
    const bool stateFirst = c.State > kStateFloor || (name <= kNameFloor && c.State > 1);
    if (stateFirst) {
      --c.State;
    } else if (name > 1) {
      shrinkWidest(c.Slot, c.Device);
    } else {
      break;
    }
  }
  return c;
}

std::string line(const columns& c, const std::string& slot, const std::string& device,
                 const std::string& time, const std::string& state) {
  const std::string gap(kGap, ' ');
  return fitToWidth(slot, c.Slot) + gap + fitToWidth(device, c.Device) + gap +
         fitToWidth(time, c.Time) + gap + cutToWidth(state, c.State);
}

std::string coloured(const std::string& text, rowGroup g, bool colour) {
  if (!colour || (g != rowGroup::failed && g != rowGroup::done)) return text;
  return (g == rowGroup::failed ? kRed : kGreen) + text + kPlainColour;
}

}  // namespace

std::string countsLine(const std::vector<tableRow>& rows, size_t unlisted) {
  static constexpr std::array<const char*, 7> kNames = {"updating", "waiting", "done", "failed",
                                                        "skipped",  "stopped", "gone"};
  std::array<size_t, kNames.size()> counts{};
  for (const tableRow& r : rows) ++counts[static_cast<size_t>(r.Group)];
  std::string text;
  for (size_t g = 0; g < kNames.size(); ++g) {
    if (counts[g] == 0) continue;
    if (!text.empty()) text += ", ";
    text += format("%d %s", counts[g], kNames[g]);
  }
  if (text.empty()) text = "no devices yet";
  if (unlisted > 0) text += format("; %d not listed", unlisted);
  return text;
}

std::vector<std::string> tableLines(const std::vector<tableRow>& rows,
                                    const std::vector<std::string>& notes, const tableLook& look) {
  const size_t width = look.Columns > 1 ? static_cast<size_t>(look.Columns - 1) : 1;
  const size_t height = look.Lines > 0 ? static_cast<size_t>(look.Lines) : 1;
  const size_t noteRoom = std::min(notes.size(), height > 2 ? (height - 2) / 4 : 0);
  const size_t rowRoom = height > 2 + noteRoom ? height - 2 - noteRoom : 0;

  const std::vector<shownRow> shown = listed(shownRows(rows), rowRoom);
  std::vector<std::string> lines;
  if (height >= 2) {
    const columns c = widthsFor(shown, width);
    lines.push_back(cutToWidth(line(c, "SLOT", "DEVICE", "TIME", "STATE"), width));
    for (const shownRow& r : shown) {
      lines.push_back(coloured(cutToWidth(line(c, r.Slot, r.Device, r.Time, r.State), width),
                               r.Group, look.Colour));
    }
  }
  for (size_t i = notes.size() - noteRoom; i < notes.size(); ++i) {
    lines.push_back(cutToWidth(notes[i], width));
  }
  lines.push_back(cutToWidth(countsLine(rows, rows.size() - shown.size()), width));
  return lines;
}

}  // namespace kyp
