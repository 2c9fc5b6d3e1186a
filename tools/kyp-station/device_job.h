#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "settled_bundles.h"
#include "slot_scan.h"
#include "station_event.h"

namespace kyp {

struct jobTiming {
  std::chrono::milliseconds RestartPause{6000};  // after a bundle, before the next
  std::chrono::milliseconds ComeBack{30000};     // for the slot to show the device again
  std::chrono::milliseconds Look{100};           // between two looks at the slot
};

// Brings the device found on a slot up to date: each bundle in turn with
// send, a pause for its restart between two, and before each bundle after the
// first the same slot showing the same identity again (the device may come
// back as a new node). Reports every step to events, ending with done or
// failed. Once stopping is set, no further bundle is begun. With a logDir,
// the lines kyp-update would print for the device go to a deviceLog there.
void runDeviceJob(const std::string& dev, const slotDevice& device,
                  const std::vector<settledBundle>& bundles, const std::atomic<bool>& stopping,
                  eventQueue& events, const jobTiming& timing, const std::string& logDir);

}  // namespace kyp
