#include <algorithm>
#include <map>

#include "base/console.h"
#include "base/escape.h"
#include "base/format.h"
#include "operator_text.h"
#include "station_view.h"

namespace kyp {
namespace {

using steady = std::chrono::steady_clock;

struct row {
  std::string Slot;    // escaped
  std::string Device;  // escaped; "-" for none
  std::string State;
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
    case eventKind::warning:
    case eventKind::stopping:
      return "";
  }
  return "";
}

std::string elapsed(const row& r, steady::time_point now) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(r.Ended.value_or(now) - r.Started).count();
  return format("%d:%s", seconds / 60,
                std::string(seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60));
}

// One row per slot in the order the slots were first seen; the rows already
// drawn are overwritten in place, each cleared to its end first.
class table final : public stationView {
 public:
  void show(const stationEvent& e) override {
    if (e.Event == eventKind::warning || e.Event == eventKind::stopping) {
      notes_.push_back(plainLine(e));
      dirty_ = true;
      return;
    }
    auto [at, added] = rows_.try_emplace(e.Slot);
    if (added) order_.push_back(e.Slot);
    row& r = at->second;
    r.Slot = controlEscaped(shownSlot(e));
    r.Device = e.Device ? controlEscaped(*e.Device) : "-";
    if (e.Event == eventKind::sending && !r.Busy) {
      r.Started = steady::now();
      r.Ended.reset();
      r.Busy = true;
    }
    if (e.Event == eventKind::done || e.Event == eventKind::failed ||
        e.Event == eventKind::skipped) {
      r.Ended = steady::now();
      r.Busy = false;
    }
    // A finished device keeps its outcome on show when its restart takes it away.
    if (e.Event != eventKind::gone || !r.Ended) r.State = stateOf(e);
    if (e.Event == eventKind::found) r.Started = steady::now();
    dirty_ = true;
  }

  void tick(steady::time_point now) override {
    if (!dirty_ && now - drawn_ < std::chrono::seconds(1)) return;
    draw(now);
  }

  void summary(const runSummary& s) override {
    draw(steady::now());
    writeOut(summaryText(s));
  }

 private:
  void draw(steady::time_point now) {
    size_t slotWidth = 4, deviceWidth = 6;
    for (const auto& [slot, r] : rows_) {
      slotWidth = std::max(slotWidth, displayWidth(r.Slot));
      deviceWidth = std::max(deviceWidth, displayWidth(r.Device));
    }
    std::string screen = lines_ > 0 ? format("\x1b[%dA", lines_) : "";
    screen += line(slotWidth, "SLOT", deviceWidth, "DEVICE", "TIME", "STATE");
    for (const std::string& slot : order_) {
      const row& r = rows_[slot];
      screen += line(slotWidth, r.Slot, deviceWidth, r.Device, elapsed(r, now), r.State);
    }
    for (const std::string& note : notes_) screen += "\r\x1b[K" + note + "\n";
    writeOut(screen);
    lines_ = static_cast<int>(order_.size() + notes_.size()) + 1;
    dirty_ = false;
    drawn_ = now;
  }

  // One row, cleared to its end first, so that a shorter text leaves nothing behind.
  static std::string line(size_t slotWidth, const std::string& slot, size_t deviceWidth,
                          const std::string& device, const std::string& time,
                          const std::string& state) {
    return format("\r\x1b[K%s  %s  %s  %s\n", padded(slot, slotWidth), padded(device, deviceWidth),
                  padded(time, 5), state);
  }

  static std::string padded(const std::string& text, size_t width) {
    const size_t shown = displayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
  }

  // Characters rather than bytes, for the texts of the table: UTF-8 continuation bytes take no
  // column.
  static size_t displayWidth(const std::string& text) {
    size_t width = 0;
    for (char c : text) width += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return width;
  }

  std::map<std::string, row> rows_;
  std::vector<std::string> order_;
  std::vector<std::string> notes_;  // warnings and the stop, under the rows
  int lines_ = 0;
  bool dirty_ = false;
  steady::time_point drawn_;
};

}  // namespace

std::unique_ptr<stationView> tableView() {
  return std::make_unique<table>();
}

}  // namespace kyp
