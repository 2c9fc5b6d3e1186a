#include "station.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "base/console.h"
#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "bundle_send.h"
#include "cleanup/interrupts.h"
#include "device_book.h"
#include "device_log.h"
#include "record_keeper.h"
#include "slot_watch.h"
#include "write_trouble.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;
using wall = std::chrono::system_clock;

// The slots are looked at this often where anything changed (slotWatch), so
// that a device shows within a quarter second.
constexpr auto kScanEvery = 100ms;

// The bundles as a log names them, by the digests of the bytes that are sent.
std::vector<loggedBundle> loggedBundles(const std::vector<settledBundle>& bundles) {
  std::vector<loggedBundle> logged;
  for (const settledBundle& b : bundles) {
    logged.push_back({b.Kind, baseName(b.Path), b.Source, b.Size, b.Bytes.Sha256});
  }
  return logged;
}

bookRules rulesOf(const stationOptions& opts, const std::vector<settledBundle>& bundles,
                  const jobTiming& timing) {
  bookRules rules;
  for (const settledBundle& b : bundles) rules.Kinds.push_back(b.Kind);
  rules.RestartPause = timing.RestartPause;
  rules.RestartWait = std::chrono::seconds(opts.RestartWait);
  rules.RearmAfter = timing.RearmAfter;
  rules.Again = opts.Again;
  rules.Jobs = opts.Jobs;
  return rules;
}

class station {
 public:
  station(const stationOptions& opts, const std::vector<settledBundle>& bundles, stationView& view,
          const jobTiming& timing, const stationRecords& records)
      : opts_(opts),
        bundles_(bundles),
        view_(view),
        timing_(timing),
        labels_(records.Labels),
        keeper_({.Record = opts.Record, .Metrics = opts.Metrics}, bundles, records.Labels,
                trouble_),
        book_(rulesOf(opts, bundles, timing)),
        logged_(loggedBundles(bundles)) {}

  runSummary run(const unique_fd& signals) {
    slotWatch watch(opts_.Dev);
    showAll(keeper_.start());
    const steady::time_point start = steady::now();
    for (;;) {
      const steady::time_point now = steady::now();
      if (!stopping_ && watch.changed()) scan(now);
      apply(book_.tick(now));
      for (senderNews& n : news_.take()) hear(n);
      view_.tick(now);
      if (over(now - start)) break;
      awaitSignal(signals.get());
    }
    runSummary summary = summarized();
    view_.summary(summary);
    return summary;
  }

 private:
  // Where slots turn out to be nodes, the operator is told so before the first of them.
  void scan(steady::time_point now) {
    std::vector<std::string> passedOver;
    deviceBook::actions actions = book_.scanned(scanSlots(opts_.Dev, &passedOver), now);
    tellPassedOver(passedOver);
    if (book_.nodeSlots() && !toldNodeSlots_) {
      toldNodeSlots_ = true;
      stationEvent e = makeEvent(eventKind::warning);
      e.Message =
          "no serial/by-path links: slots are node names, and restarts are followed one "
          "device at a time";
      show(std::move(e));
    }
    apply(std::move(actions));
  }

  // Each entry that is no device is told once, for as long as it stays as it is.
  void tellPassedOver(const std::vector<std::string>& lines) {
    std::set<std::string> now(lines.begin(), lines.end());
    for (const std::string& line : lines) {
      if (passedOver_.count(line)) continue;
      stationEvent e = makeEvent(eventKind::warning);
      e.Message = line;
      show(std::move(e));
    }
    passedOver_ = std::move(now);
  }

  bool over(steady::duration elapsed) const {
    if (!senders_.empty()) return false;
    if (stopping_) return true;
    if (!opts_.Once || !book_.settled()) return false;
    return book_.anyDevice() || elapsed >= std::chrono::seconds(opts_.Wait);
  }

  // Sleeps until the next scan, or until a stop signal comes: the first
  // lets the bundles on the wire finish, the second aborts them.
  void awaitSignal(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(kScanEvery.count())) <= 0) return;
    char told = 0;
    if (::read(fd, &told, 1) != 1) return;
    if (!stopping_) {
      stop();
    } else {
      abortAll(told);
    }
  }

  void stop() {
    stopping_ = true;
    stationEvent e = makeEvent(eventKind::stopping);
    e.Devices = static_cast<int>(book_.onWire().size());
    show(std::move(e));
    apply(book_.stop(steady::now()));
  }

  [[noreturn]] void abortAll(int sig) {
    for (int device : book_.onWire()) {
      const deviceRecord& d = book_.device(device);
      const int percent = std::max(percent_[device], 0);
      apply(book_.abort(device, format("aborted during %s at %d%%", bundles_[d.Next].Kind, percent),
                        steady::now()));
    }
    for (auto& [device, log] : logs_) log->close();
    view_.summary(summarized());
    endByInterrupt(sig);
  }

  void apply(deviceBook::actions actions) {
    for (bookAction& a : actions) {
      if (a.Kind == bookAction::kind::send) {
        startSend(a);
      } else {
        a.Event.Time = wall::now();
        record(a.Device, a.Event);
        show(a.Event);
        if (a.Device != 0) showAll(keeper_.heard(book_.device(a.Device), a.Event));
      }
    }
  }

  // An event's time is when it happened, where that is set.
  void show(stationEvent e) {
    if (e.Time == wall::time_point{}) e.Time = wall::now();
    if (!e.Slot.empty()) e.Label = labels_.of(e.Slot);
    view_.show(e);
  }

  void showAll(std::vector<stationEvent> events) {
    for (stationEvent& e : events) show(std::move(e));
  }

  // The book's summary with the slots' labels and the files that could not
  // be written: the record's and the metrics', then the logs'.
  runSummary summarized() const {
    runSummary summary = book_.summary();
    for (auto* list : {&summary.Done, &summary.Failed, &summary.Stopped}) {
      for (runSummary::entry& e : *list) e.Label = labels_.of(e.Slot);
    }
    summary.Warnings = trouble_.told();
    summary.Warnings.insert(summary.Warnings.end(), logTrouble_.begin(), logTrouble_.end());
    return summary;
  }

  // What an event means for the device's log: a new update begins one, an
  // outcome ends it.
  void record(int device, stationEvent& e) {
    if (e.Event == eventKind::found) {
      logs_.erase(device);
      announced_.erase(device);
    }
    if (e.Event == eventKind::failed) {
      if (auto p = percent_.find(device); p != percent_.end()) e.Percent = p->second;
      percent_.erase(device);
    }
    // A device skipped or stopped is told in a log of its own, as any other plug.
    if (e.Event == eventKind::skipped || e.Event == eventKind::stopped) {
      openLog(book_.device(device));
    }
    const std::string outcome = outcomeLine(e);
    if (!outcome.empty()) endLog(device, outcome);
  }

  void endLog(int device, const std::string& line) {
    const auto log = logs_.find(device);
    if (log == logs_.end()) return;
    log->second->write(line);
    log->second->close();
    tellLogFailure(device);
    // A sender cut off by the second signal may still write to it, in vain.
    if (!senders_.count(device)) logs_.erase(log);
  }

  // A log that could not be written is told, and ends the run with status
  // 1; the device's update goes on as if it had been written.
  void tellLogFailure(int device) {
    const auto log = logs_.find(device);
    if (log == logs_.end()) return;
    if (const std::string failure = log->second->takeFailure(); !failure.empty()) {
      warn(book_.device(device), "log: " + failure);
    }
  }

  void warn(const deviceRecord& d, const std::string& message) {
    stationEvent e = makeEvent(eventKind::warning);
    e.Slot = d.Slot;
    e.Device = d.Identity;
    e.Message = message;
    show(std::move(e));
    const std::string shown = labels_.shown(d.Slot);
    logTrouble_.push_back((d.Identity ? shown + " (" + *d.Identity + ")" : shown) + ": " + message);
  }

  void startSend(const bookAction& a) {
    const deviceRecord& d = book_.device(a.Device);
    const settledBundle& bundle = bundles_[a.Bundle];
    sharedLog* log = openLog(d);
    if (announced_[a.Device] != a.Bundle + 1) {
      log->write(format("updating %s (%s)…", bundle.Kind, controlEscaped(bundle.Source)));
    }
    if (std::string& node = logNodes_[a.Device]; node != a.Node) {
      log->write(format("  node %s", controlEscaped(a.Node)));
      node = a.Node;
    }
    announced_[a.Device] = a.Bundle + 1;
    const bundleSend job{a.Device, a.Node, bundle, log,
                         timing_.Budget.count() > 0 ? timing_.Budget : sendBudget(bundle.Size)};
    senders_.emplace(a.Device, std::thread([this, job] { runBundleSend(job, news_); }));
  }

  // The device's log for this update, opened at its first bundle. One that
  // can't be made is told, and the update goes on without it.
  sharedLog* openLog(const deviceRecord& d) {
    if (const auto log = logs_.find(d.Number); log != logs_.end()) return log->second.get();
    const logHead head{host_, d.Slot, labels_.of(d.Slot).value_or(""), d.Identity, d.Node, logged_};
    result<deviceLog> opened = deviceLog::open(opts_.Log, head, wall::now());
    logNodes_[d.Number] = d.Node;
    if (!opened.ok()) warn(d, format("log: %v", opened.err()));
    deviceLog log = opened.ok() ? std::move(opened.value()) : deviceLog();
    return logs_.emplace(d.Number, std::make_unique<sharedLog>(std::move(log))).first->second.get();
  }

  void hear(senderNews& n) {
    if (!n.Ended) {
      const deviceRecord& d = book_.device(n.Device);
      if (n.Event.Event == eventKind::sending) percent_[n.Device] = 0;
      if (n.Event.Event == eventKind::progress) percent_[n.Device] = n.Event.Percent;
      n.Event.Slot = d.Slot;
      n.Event.Device = d.Identity;
      n.Event.Time = wall::now();
      show(n.Event);
      showAll(keeper_.heard(d, n.Event));
      tellLogFailure(n.Device);
      return;
    }
    if (auto sender = senders_.find(n.Device); sender != senders_.end()) {
      sender->second.join();
      senders_.erase(sender);
    }
    if (n.Error.empty()) percent_.erase(n.Device);
    apply(book_.sendEnded(n.Device, n.Error.empty() ? error() : error(n.Error), steady::now(),
                          wall::now()));
    const deviceRecord& d = book_.device(n.Device);
    if (d.State == deviceState::restarting) announceNext(d);
  }

  void announceNext(const deviceRecord& d) {
    const settledBundle& next = bundles_[d.Next];
    sharedLog* log = openLog(d);
    log->write(format("updating %s (%s)…", next.Kind, controlEscaped(next.Source)));
    log->write("  waiting for the device to restart…");
    announced_[d.Number] = d.Next + 1;
  }

  const stationOptions& opts_;
  const std::vector<settledBundle>& bundles_;
  stationView& view_;
  const jobTiming& timing_;
  const slotLabels& labels_;
  writeTrouble trouble_;
  recordKeeper keeper_;
  deviceBook book_;
  newsQueue news_;
  std::map<int, std::thread> senders_;              // by device, while its bundle is on the wire
  std::map<int, std::unique_ptr<sharedLog>> logs_;  // by device, for its update under way
  std::map<int, size_t> announced_;                 // the bundle its log named last, from 1
  std::map<int, int> percent_;                      // how far its bundle on the wire got
  std::map<int, std::string> logNodes_;             // the node its log named last
  const std::vector<loggedBundle> logged_;          // as every log's head names them
  const std::string host_ = hostName();
  std::vector<std::string> logTrouble_;  // the logs that could not be written
  std::set<std::string> passedOver_;     // the last scan's entries that are no devices, as told
  bool stopping_ = false;
  bool toldNodeSlots_ = false;
};

}  // namespace

unique_fd stopSignals() {
  unique_fd fd(interruptNotices(2));
  if (!fd.valid()) fatalf("pipe: %s", describeErrno(errno));
  return fd;
}

runSummary runStation(const stationOptions& opts, const std::vector<settledBundle>& bundles,
                      stationView& view, const unique_fd& stops, const jobTiming& timing,
                      const stationRecords& records) {
  station s(opts, bundles, view, timing, records);
  return s.run(stops);
}

}  // namespace kyp
