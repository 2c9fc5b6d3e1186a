#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "base/unique_fd.h"

namespace kyp {

// Tells the station's loop when the slots are worth scanning again, so that a
// bench where nothing happens costs next to nothing however many links its
// device tree holds. The loop asks on every tick and scans only when told:
//
//   slotWatch watch(opts.Dev);      // once, before the first tick
//   ...
//   if (watch.changed()) scan(now);  // on every tick (100 ms)
//
// changed() never blocks. It is true on the first call; after any entry of
// dev, dev/serial, dev/serial/by-path or dev/serial/by-id was made, removed,
// moved or had its attributes changed since the last call (those folders may
// appear, vanish or be replaced at any time: each is watched from the moment
// it is there, and its coming counts as a change); and when kSweepEvery has
// passed since it was last true, so that what no watch sees (a link's node
// that appears in another folder) is still found. Where the kernel won't
// watch (no inotify, the limit of watches reached, dev itself missing) it is
// true on every call: the loop then scans as often as it ticks, and misses
// nothing.
class slotWatch {
 public:
  using clock = std::function<std::chrono::steady_clock::time_point()>;

  // A scan costs a stat for each link: 20,000 dangling ones take 50 to 150
  // ms of a core where calls into the kernel are dear. One in this long keeps
  // an idle station near 1 % of a core even there; the watches see every
  // change that a udev tree makes, so the sweep is only the safety net.
  static constexpr std::chrono::seconds kSweepEvery{10};

  explicit slotWatch(std::string dev, clock now = std::chrono::steady_clock::now);

  // Whether a scan is due now.
  bool changed();

 private:
  bool drained();
  void rewatch();

  std::string dev_;
  clock now_;
  unique_fd fd_;
  std::array<int, 4> watches_{-1, -1, -1, -1};  // dev, serial, by-path, by-id; -1 where none
  bool watching_ = false;                       // every folder there is watched, dev among them
  bool first_ = true;
  std::chrono::steady_clock::time_point lastDue_;
};

}  // namespace kyp
