#include "station.h"

#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <set>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "base/console.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "cleanup/interrupts.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// A link is looked for this often, so that a device shows within a quarter second.
constexpr auto kScanEvery = 100ms;
// Longer than a restart: a device without identity that has been gone this
// long and comes back is taken for another one.
constexpr auto kRearmAfter = 10s;

enum class phase { idle, queued, running, done, failed };

struct slotState {
  std::optional<slotDevice> Device;  // the device last seen there
  bool Present = false;
  steady::time_point GoneSince;
  phase Phase = phase::idle;
};

// The first stop signal is told here; a later one ends the process where it
// is taken (cleanup/interrupts.h).
unique_fd stopSignals() {
  unique_fd fd(firstInterruptNotice());
  if (!fd.valid()) fatalf("pipe: %s", describeErrno(errno));
  return fd;
}

class station {
 public:
  station(const stationOptions& opts, const std::vector<settledBundle>& bundles, stationView& view,
          const jobTiming& timing)
      : opts_(opts), bundles_(bundles), view_(view), timing_(timing) {}

  runSummary run() {
    const unique_fd signals = stopSignals();
    const steady::time_point start = steady::now();
    for (;;) {
      const steady::time_point now = steady::now();
      if (!stopping_) scan(now);
      startJobs();
      for (stationEvent& e : events_.take()) handle(e);
      view_.tick(now);
      if (over(now - start)) break;
      awaitSignal(signals.get());
    }
    view_.summary(summary_);
    return summary_;
  }

 private:
  bool over(steady::duration elapsed) const {
    if (!running_.empty()) return false;
    if (stopping_) return true;
    if (!opts_.Once || !queue_.empty()) return false;
    return anyDevice_ || elapsed >= std::chrono::seconds(opts_.Wait);
  }

  // Sleeps until the next scan, or until the first signal comes, which stops
  // the taking of new devices.
  void awaitSignal(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kScanEvery.count())) <= 0) return;
    char told = 0;
    if (::read(fd, &told, 1) != 1) return;
    stopping_ = true;
    for (const std::string& slot : queue_) slots_[slot].Phase = phase::idle;
    queue_.clear();
  }

  void scan(steady::time_point now) {
    std::set<std::string> seen;
    for (const slotDevice& d : scanSlots(opts_.Dev)) {
      seen.insert(d.Slot);
      arrive(d, now);
    }
    for (auto& [slot, state] : slots_) {
      if (state.Present && !seen.count(slot)) leave(slot, state, now);
    }
  }

  void arrive(const slotDevice& d, steady::time_point now) {
    slotState& s = slots_[d.Slot];
    const bool same =
        s.Present && s.Device && s.Device->Node == d.Node && s.Device->Identity == d.Identity;
    const steady::duration goneFor = s.Present || !s.Device ? 0s : now - s.GoneSince;
    s.Present = true;
    if (same) return;
    s.Device = d;
    // A running job watches its own slot through the restarts.
    if (s.Phase == phase::running || s.Phase == phase::queued) return;
    if (!wanted(s, d, goneFor)) return;
    s.Phase = phase::queued;
    queue_.push_back(d.Slot);
    anyDevice_ = true;
    emit(d, eventKind::found);
  }

  // Once per device: by identity where it has one, else by its slot, which a
  // finished device's restart leaves for less than kRearmAfter.
  bool wanted(slotState& s, const slotDevice& d, steady::duration goneFor) {
    if (d.Identity && doneIds_.count(*d.Identity)) {
      if (!opts_.Again || goneFor < kRearmAfter) {
        s.Phase = phase::done;
        return false;
      }
      return true;
    }
    return s.Phase != phase::done || d.Identity || goneFor >= kRearmAfter;
  }

  void leave(const std::string& slot, slotState& s, steady::time_point now) {
    s.Present = false;
    s.GoneSince = now;
    if (s.Phase == phase::running) return;
    if (s.Phase == phase::queued) {
      std::erase(queue_, slot);
      s.Phase = phase::idle;
    }
    if (s.Device) emit(*s.Device, eventKind::gone);
  }

  void startJobs() {
    while (!stopping_ && !queue_.empty() &&
           (opts_.Jobs == 0 || static_cast<int64_t>(running_.size()) < opts_.Jobs)) {
      const std::string slot = queue_.front();
      queue_.pop_front();
      slotState& s = slots_[slot];
      s.Phase = phase::running;
      running_.emplace(
          slot, std::thread(runDeviceJob, std::cref(opts_.Dev), *s.Device, std::cref(bundles_),
                            std::cref(stopping_), std::ref(events_), std::cref(timing_),
                            std::cref(opts_.Log)));
    }
  }

  void emit(const slotDevice& d, eventKind kind) {
    stationEvent e = makeEvent(kind);
    e.Time = std::chrono::system_clock::now();
    e.Slot = d.Slot;
    e.Device = d.Identity;
    handle(e);
  }

  void handle(const stationEvent& e) {
    view_.show(e);
    if (e.Event != eventKind::done && e.Event != eventKind::failed) return;
    slotState& s = slots_[e.Slot];
    const bool done = e.Event == eventKind::done;
    s.Phase = done ? phase::done : phase::failed;
    (done ? summary_.Done : summary_.Failed).push_back({e.Slot, e.Device, e.Error});
    if (done && e.Device) doneIds_.insert(*e.Device);
    // The job's last act was to report this.
    if (auto job = running_.find(e.Slot); job != running_.end()) {
      job->second.join();
      running_.erase(job);
    }
  }

  const stationOptions& opts_;
  const std::vector<settledBundle>& bundles_;
  stationView& view_;
  const jobTiming& timing_;
  std::map<std::string, slotState> slots_;
  std::deque<std::string> queue_;
  std::map<std::string, std::thread> running_;
  std::set<std::string> doneIds_;
  std::atomic<bool> stopping_{false};
  eventQueue events_;
  runSummary summary_;
  bool anyDevice_ = false;
};

}  // namespace

runSummary runStation(const stationOptions& opts, const std::vector<settledBundle>& bundles,
                      stationView& view, const jobTiming& timing) {
  station s(opts, bundles, view, timing);
  return s.run();
}

}  // namespace kyp
