#pragma once

#include <chrono>
#include <memory>

#include "station_event.h"

namespace kyp {

// What the operator sees of a station run, drawn from its events alone.
class stationView {
 public:
  virtual ~stationView() = default;
  virtual void show(const stationEvent& event) = 0;
  // Called a few times a second, for a view that draws on its own clock.
  virtual void tick(std::chrono::steady_clock::time_point) {}
  virtual void summary(const runSummary& summary) = 0;
};

// One JSON object per line on standard output, progress included.
std::unique_ptr<stationView> jsonView();
// One plain line per change of state on standard output; no progress.
std::unique_ptr<stationView> plainView();
// A table of slots redrawn in place on the terminal of standard output, as
// wide and as high as the terminal; with colour, failed rows red and done rows
// green.
std::unique_ptr<stationView> tableView(bool colour);

// "usb-1.2 (KYP0001)", or the slot alone for a device without an identity;
// texts escaped for the terminal.
std::string deviceLabel(const std::string& slot, const std::optional<std::string>& device);

// The plain line of an event without its line end, such as
// "usb-1.2 (KYP0001): sending hazard database kyp-db-1.kydb (64 KB)"; "" for progress.
std::string plainLine(const stationEvent& event);

// "stopping: <n> devices finish their current bundle; press Ctrl-C again to abort them".
std::string stoppingLine(int devices);

// The closing lines: "<n> updated, <n> failed" (and ", <n> stopped" where
// a stop left devices before their update), a line per device updated, one
// per failure and one per device stopped.
std::string summaryText(const runSummary& summary);

}  // namespace kyp
