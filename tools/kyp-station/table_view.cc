#include <map>

#include <unistd.h>

#include "base/console.h"
#include "base/escape.h"
#include "base/format.h"
#include "operator_text.h"
#include "station_view.h"
#include "table_layout.h"
#include "terminal_size.h"

namespace kyp {
namespace {

using steady = std::chrono::steady_clock;

struct row {
  tableRow Shown;
  steady::time_point Started;
  std::optional<steady::time_point> Ended;
  bool Busy = false;
};

std::string stateOf(const stationEvent& e) {
  switch (e.Event) {
    case eventKind::found:
      return "waiting";
    case eventKind::sending:
      return format("%s 0%%", e.Kind);
    case eventKind::progress:
      return format("%s %d%%", e.Kind, e.Percent);
    case eventKind::accepted:
      return format("%s accepted", e.Kind);
    case eventKind::restarting:
      return "restarting";
    case eventKind::done:
      return "done";
    case eventKind::failed:
      return format("FAILED: %s", controlEscaped(operatorText(e)));
    case eventKind::gone:
      return "gone";
    case eventKind::skipped:
      return format("skipped: %s", controlEscaped(e.Reason));
    case eventKind::stopped:
      return kStoppedText;
    case eventKind::warning:
    case eventKind::stopping:
      return "";
  }
  return "";
}

rowGroup groupOf(eventKind k) {
  switch (k) {
    case eventKind::found:
      return rowGroup::waiting;
    case eventKind::done:
      return rowGroup::done;
    case eventKind::failed:
      return rowGroup::failed;
    case eventKind::skipped:
      return rowGroup::skipped;
    case eventKind::stopped:
      return rowGroup::stopped;
    case eventKind::gone:
      return rowGroup::gone;
    default:
      return rowGroup::updating;
  }
}

std::string elapsed(const row& r, steady::time_point now) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(r.Ended.value_or(now) - r.Started).count();
  return format("%d:%s", seconds / 60,
                std::string(seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60));
}

// One row per slot in the order the slots were first seen, drawn from the
// top of the screen down and never past its last line, so that nothing
// scrolls: the first drawing moves what was on the screen into the
// scrollback, and each one after draws over the last from the top, every line
// cleared to its end and the screen below the table cleared. The size is
// asked for at each drawing, and a resize draws at once.
class table final : public stationView {
 public:
  explicit table(bool colour) : colour_(colour) { watchResizes(); }

  void show(const stationEvent& e) override {
    if (e.Event == eventKind::warning || e.Event == eventKind::stopping) {
      notes_.push_back(plainLine(e));
      dirty_ = true;
      return;
    }
    auto [at, added] = rows_.try_emplace(e.Slot);
    if (added) order_.push_back(e.Slot);
    row& r = at->second;
    r.Shown.Slot = shownSlot(e);
    r.Shown.Device = e.Device;
    if (e.Event == eventKind::sending && !r.Busy) {
      r.Started = steady::now();
      r.Ended.reset();
      r.Busy = true;
    }
    if (e.Event == eventKind::done || e.Event == eventKind::failed ||
        e.Event == eventKind::skipped || e.Event == eventKind::stopped) {
      r.Ended = steady::now();
      r.Busy = false;
    }
    // A finished device keeps its outcome on show when its restart takes it away.
    if (e.Event != eventKind::gone || !r.Ended) {
      r.Shown.State = stateOf(e);
      r.Shown.Group = groupOf(e.Event);
    }
    if (e.Event == eventKind::found) r.Started = steady::now();
    dirty_ = true;
  }

  void tick(steady::time_point now) override {
    if (resized()) dirty_ = true;
    if (!dirty_ && now - drawn_ < std::chrono::seconds(1)) return;
    draw(now);
  }

  // Below the table, once: the lines that follow it may scroll it away.
  void summary(const runSummary& s) override {
    draw(steady::now());
    writeOut("\r\n" + summaryText(s));
  }

 private:
  void draw(steady::time_point now) {
    const terminalSize size = terminalSizeOf(STDOUT_FILENO);
    std::vector<tableRow> rows;
    for (const std::string& slot : order_) {
      row& r = rows_[slot];
      r.Shown.Time = elapsed(r, now);
      rows.push_back(r.Shown);
    }
    std::string screen;
    if (!drawnOnce_) screen.assign(static_cast<size_t>(std::max(size.Lines - 1, 0)), '\n');
    screen += "\x1b[H";
    const std::vector<std::string> lines =
        tableLines(rows, notes_, {size.Columns, size.Lines, colour_});
    for (size_t i = 0; i < lines.size(); ++i) {
      screen += lines[i] + (i + 1 < lines.size() ? "\x1b[K\r\n" : "\x1b[J");
    }
    writeOut(screen);
    drawnOnce_ = true;
    dirty_ = false;
    drawn_ = now;
  }

  const bool colour_;
  std::map<std::string, row> rows_;
  std::vector<std::string> order_;
  std::vector<std::string> notes_;  // warnings and the stop, under the rows
  bool drawnOnce_ = false;
  bool dirty_ = false;
  steady::time_point drawn_;
};

}  // namespace

std::unique_ptr<stationView> tableView(bool colour) {
  return std::make_unique<table>(colour);
}

}  // namespace kyp
