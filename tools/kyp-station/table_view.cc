#include <map>

#include "base/console.h"
#include "base/escape.h"
#include "base/format.h"
#include "station_view.h"

namespace kyp {
namespace {

using steady = std::chrono::steady_clock;

struct row {
  std::string Label;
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
      return format("FAILED: %s", controlEscaped(e.Error));
    case eventKind::gone:
      return "gone";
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
    auto [at, added] = rows_.try_emplace(e.Slot);
    if (added) order_.push_back(e.Slot);
    row& r = at->second;
    r.Label = deviceLabel(e.Slot, e.Device);
    if (e.Event == eventKind::sending && !r.Busy) {
      r.Started = steady::now();
      r.Ended.reset();
      r.Busy = true;
    }
    if (e.Event == eventKind::done || e.Event == eventKind::failed) {
      r.Ended = steady::now();
      r.Busy = false;
    }
    if (e.Event == eventKind::gone && r.Ended) {
      r.State += " (unplugged)";
    } else if (e.Event != eventKind::gone || r.Busy) {
      r.State = stateOf(e);
    } else {
      r.State = "gone";
    }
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
    std::string screen = lines_ > 0 ? format("\x1b[%dA", lines_) : "";
    for (const std::string& slot : order_) {
      const row& r = rows_[slot];
      screen += format("\r\x1b[K%s  %s  %s\n", r.Label, elapsed(r, now), r.State);
    }
    writeOut(screen);
    lines_ = static_cast<int>(order_.size());
    dirty_ = false;
    drawn_ = now;
  }

  std::map<std::string, row> rows_;
  std::vector<std::string> order_;
  int lines_ = 0;
  bool dirty_ = false;
  steady::time_point drawn_;
};

}  // namespace

std::unique_ptr<stationView> tableView() {
  return std::make_unique<table>();
}

}  // namespace kyp
