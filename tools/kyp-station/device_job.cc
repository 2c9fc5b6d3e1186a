#include "device_job.h"

#include <functional>
#include <thread>

#include "base/error.h"
#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "device_log.h"
#include "serial/upload.h"

namespace kyp {
namespace {

using clock = std::chrono::steady_clock;

// Turns send's reports into progress events, one for each step of 10 percent.
// and passes every report on to the log's observer.
class progressEvents final : public uploadObserver {
 public:
  progressEvents(std::function<void(stationEvent)> emit, uploadObserver& log)
      : emit_(std::move(emit)), log_(log) {}

  void sending(std::string_view name, int64_t size) override { log_.sending(name, size); }
  void progress(int64_t sent, int64_t size) override {
    log_.progress(sent, size);
    // Every step of 10 that this chunk crossed, so that readers see each one.
    const int reached = static_cast<int>(sent * 100 / size) / 10 * 10;
    for (; last_ + 10 <= reached; last_ += 10) {
      stationEvent e = makeEvent(eventKind::progress);
      e.Percent = last_ + 10;
      emit_(std::move(e));
    }
  }
  void dataSent() override { log_.dataSent(); }
  void accepted(std::string_view note) override {
    log_.accepted(note);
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
    stationEvent sending = makeEvent(eventKind::sending, bundle.Kind);
    sending.File = baseName(bundle.Path);
    sending.Size = bundle.Size;
    emit(std::move(sending));
    progressEvents observer(
        [&](stationEvent e) {
          e.Kind = bundle.Kind;
          emit(std::move(e));
        },
        *logLines_);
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
      std::this_thread::sleep_for(std::min<clock::duration>(timing_.Look, end - clock::now()));
    }
    return !stopping_;
  }

  // The same device on the same slot again, as the node it has now.
  error awaitReturn() {
    const clock::time_point end = clock::now() + timing_.ComeBack;
    while (clock::now() < end) {
      if (stopping_) return error("stopped before the next bundle");
      if (const std::optional<slotDevice> now = scanSlot(dev_, device_.Slot)) {
        if (now->Identity == device_.Identity) {
          device_.Node = now->Node;
          return {};
        }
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
    log_ = std::move(opened.value());
    for (size_t i = 0; i < bundles.size(); ++i) {
      current_ = bundles[i].Kind;
      log_.write(format("updating %s (%s)…\n", bundles[i].Kind, controlEscaped(bundles[i].Source)));
      if (i > 0) {
        log_.write("  waiting for the device to restart…\n");
        if (!pause(timing_.RestartPause)) return error("stopped before the next bundle");
        if (error err = awaitReturn()) return err;
      }
      if (error err = sendBundle(bundles[i])) return err;
    }
    return {};
  }

 private:
  const std::string& dev_;
  slotDevice device_;
  const std::atomic<bool>& stopping_;
  eventQueue& events_;
  const jobTiming& timing_;

 public:
  deviceLog log_;
  std::unique_ptr<uploadObserver> logLines_ =
      textUploadObserver([this](std::string_view text) { log_.write(text); });
  std::string current_;  // the kind of the bundle being sent or awaited
};

}  // namespace

void runDeviceJob(const std::string& dev, const slotDevice& device,
                  const std::vector<settledBundle>& bundles, const std::atomic<bool>& stopping,
                  eventQueue& events, const jobTiming& timing, const std::string& logDir) {
  job j(dev, device, stopping, events, timing);
  if (error err = j.run(bundles, logDir)) {
    j.log_.write(format("error: %s\n", err.text()));
    stationEvent failed = makeEvent(eventKind::failed, j.current_);
    failed.Error = err.text();
    j.emit(std::move(failed));
  } else {
    j.log_.write("all updates applied. Your KYP is restarting with the latest data.\n");
    j.emit(makeEvent(eventKind::done));
  }
}

}  // namespace kyp
