/*
 * Takes one device through its list of bundles on the calling thread and turns what happens into
 * events and log text. The job's run sends each bundle through sendBundle, and from the second
 * bundle on it first pauses and then waits for the same identity on the slot. The upload's reports
 * pass through progressEvents, which forwards them to the log's observer and hands events to the
 * job, where emit stamps and queues them. The first error ends the run, and runDeviceJob turns the
 * result into one closing event, failed or done.
 */
#include "device_job.h"

#include <functional>
#include <thread>

#include "base/error.h"
#include "base/escape.h"
#include "base/format.h"
#include "device_log.h"
#include "serial/upload.h"

namespace kyp {
namespace {

using clock = std::chrono::steady_clock;

// Turns send's reports into events: sending once the port is open and the
// device about to be asked, then progress for each step of 10 percent; and
// passes every report on to the log's observer.
class progressEvents final : public uploadObserver {
 public:
  progressEvents(std::function<void(stationEvent)> emit, uploadObserver& log)
      : emit_(std::move(emit)), log_(log) {}

  void sending(std::string_view name, int64_t size) override {
    log_.sending(name, size);
    stationEvent e = makeEvent(eventKind::sending);
    e.File = name;
    e.Size = size;
    emit_(std::move(e));
  }
  void progress(int64_t sent, int64_t size) override {
    log_.progress(sent, size);
    // Every step of 10 that this chunk crossed, so that readers see each one.
    const int reached = static_cast<int>(sent * 100 / size) / 10 * 10;
    // last_ holds the highest step already reported, so no step is repeated. With 350 of 1000
    // bytes sent, reached is 30 and the loop emits 10, 20 and 30; a next report at 390 still
    // reaches 30 and emits nothing.
    for (; last_ + 10 <= reached; last_ += 10) {
      stationEvent e = makeEvent(eventKind::progress);
      e.Percent = last_ + 10;
      emit_(std::move(e));
    }
  }
  void dataSent() override { log_.dataSent(); }
  void accepted(std::string_view note) override {
    log_.accepted(note);
    // Kept as a string of its own because sendBundle reads it only after send has returned.
    note_ = note;
  }

  const std::string& note() const { return note_; }

 private:
  std::function<void(stationEvent)> emit_;
  uploadObserver& log_;
  int last_ = 0;
  std::string note_;
};

class job {
 public:
  deviceLog Log;
  std::string Current;  // the kind of the bundle being sent or awaited

  job(const std::string& dev, const slotDevice& device, const std::atomic<bool>& stopping,
      eventQueue& events, const jobTiming& timing)
      : dev_(dev), device_(device), stopping_(stopping), events_(events), timing_(timing) {}

  void emit(stationEvent e) {
    e.Time = std::chrono::system_clock::now();
    e.Slot = device_.Slot;
    e.Device = device_.Identity;
    events_.push(std::move(e));
  }

  error sendBundle(const settledBundle& bundle) {
    // The observer doesn't know which bundle it reports on, so the callback adds the kind before
    // the event goes out.
    progressEvents observer(
        [&](stationEvent e) {
          e.Kind = bundle.Kind;
          emit(std::move(e));
        },
        *logLines_);
    // A failed send returns before accepted and restarting are emitted, so those two events stand
    // only for a bundle that went through.
    if (error err = send(device_.Node, bundle.Path, observer)) return err;
    stationEvent accepted = makeEvent(eventKind::accepted, bundle.Kind);
    accepted.Note = observer.note();
    emit(std::move(accepted));
    emit(makeEvent(eventKind::restarting));
    return {};
  }

  // Sleeps for length, or less where the station stops meanwhile; false then.
  bool pause(std::chrono::milliseconds length) {
    const clock::time_point end = clock::now() + length;
    while (clock::now() < end) {
      if (stopping_) return false;
      // The last sleep is cut to what remains: 250 ms with a Look of 100 ms sleeps about 100, 100
      // and 50. A stop is therefore noticed after about one Look at the latest.
      std::this_thread::sleep_for(std::min<clock::duration>(timing_.Look, end - clock::now()));
    }
    // Looks once more, for a stop set during the last sleep or where length is zero and the loop
    // never ran.
    return !stopping_;
  }

  // The same device on the same slot again, as the node it has now.
  error awaitReturn() {
    const clock::time_point end = clock::now() + timing_.ComeBack;
    while (clock::now() < end) {
      if (stopping_) return error("stopped before the next bundle");
      if (const std::optional<slotDevice> now = scanSlot(dev_, device_.Slot)) {
        if (now->Identity == device_.Identity) {
          // The next sendBundle opens device_.Node, so the new node has to be stored before this
          // returns.
          device_.Node = now->Node;
          return {};
        }
        // Only a different identity ends the wait at once. While a device with a known identity is
        // awaited, an empty slot or one showing no identity yet is looked at again until the time
        // is up.
        if (now->Identity) {
          return errorf("another device (%s) came back on the slot",
                        controlEscaped(*now->Identity));
        }
      }
      std::this_thread::sleep_for(timing_.Look);
    }
    return errorf("did not come back on its slot within %d s",
                  std::chrono::duration_cast<std::chrono::seconds>(timing_.ComeBack).count());
  }

  error run(const std::vector<settledBundle>& bundles, const std::string& logDir) {
    result<deviceLog> opened =
        deviceLog::open(logDir, device_.Slot, std::chrono::system_clock::now());
    if (!opened.ok()) return errorf("log: %v", opened.err());
    Log = std::move(opened.value());
    for (size_t i = 0; i < bundles.size(); ++i) {
      // Set before any step that can fail for this bundle, since the failed event takes its kind
      // from here. A stop while waiting ahead of the second bundle is thus reported against the
      // second, not the first.
      Current = bundles[i].Kind;
      Log.write(format("updating %s (%s)…\n", bundles[i].Kind, controlEscaped(bundles[i].Source)));
      if (i > 0) {
        Log.write("  waiting for the device to restart…\n");
        if (!pause(timing_.RestartPause)) return error("stopped before the next bundle");
        if (error err = awaitReturn()) return err;
      }
      if (error err = sendBundle(bundles[i])) return err;
    }
    return {};
  }

 private:
  const std::string& dev_;
  // A copy, as awaitReturn changes its node; the references around it must outlive the job.
  slotDevice device_;
  const std::atomic<bool>& stopping_;
  eventQueue& events_;
  const jobTiming& timing_;
  // The callback holds this job's address, so a job must stay where it was built.
  std::unique_ptr<uploadObserver> logLines_ =
      textUploadObserver([this](std::string_view text) { Log.write(text); });
};

}  // namespace

void runDeviceJob(const std::string& dev, const slotDevice& device,
                  const std::vector<settledBundle>& bundles, const std::atomic<bool>& stopping,
                  eventQueue& events, const jobTiming& timing, const std::string& logDir) {
  job j(dev, device, stopping, events, timing);
  if (error err = j.run(bundles, logDir)) {
    j.Log.write(format("error: %s\n", err.text()));
    stationEvent failed = makeEvent(eventKind::failed, j.Current);
    failed.Error = err.text();
    j.emit(std::move(failed));
  } else {
    j.Log.write("all updates applied. Your KYP is restarting with the latest data.\n");
    j.emit(makeEvent(eventKind::done));
  }
}

}  // namespace kyp
