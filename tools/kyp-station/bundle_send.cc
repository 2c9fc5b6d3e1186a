/*
 * Sends one bundle to one device and turns each step into log lines and news for the station's
 * loop. runBundleSend checks the file's stamp, hands the bytes to sendBytes with an observer that
 * reports through tell, and pushes the end last, whether or not the send failed. sharedLog and
 * newsQueue are what the threads share, each behind its own lock.
 */
#include "bundle_send.h"

#include <functional>
#include <utility>

#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "serial/upload.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;

// The waits send allows: its settling pause, four handshakes and the acceptance.
constexpr auto kSendWaits = 3s + 4 * 3s + 120s;
// Ten bit times a byte, so 11520 bytes a second.
constexpr int64_t kLineBytesPerSecond = 115200 / 10;

// Turns send's reports into events, sending once the port is open and the
// device about to be asked, then progress for each step of 10 percent, and
// into the log's lines.
class progressEvents final : public uploadObserver {
 public:
  progressEvents(std::function<void(stationEvent)> emit, sharedLog& log)
      : emit_(std::move(emit)), log_(log) {}

  void sending(std::string_view name, int64_t size) override {
    // The log gets the name escaped, while the event below carries it as it is. The size is
    // rounded down: 5000 bytes show as 4 KB.
    log_.write(format("  sending %s (%d KB)…", controlEscaped(name), size / 1024));
    stationEvent e = makeEvent(eventKind::sending);
    e.File = name;
    e.Size = size;
    emit_(std::move(e));
  }
  void progress(int64_t sent, int64_t size) override {
    // Every step of 10 that this chunk crossed, so that readers see each one.
    const int reached = static_cast<int>(sent * 100 / size) / 10 * 10;
    // last_ is the last step told. If a chunk brings 5000 bytes from 400 to 1600 sent, that is 32
    // percent, reached is 30, and 10, 20 and 30 are told in turn.
    for (; last_ + 10 <= reached; last_ += 10) {
      log_.write(format("  %d%%", last_ + 10));
      stationEvent e = makeEvent(eventKind::progress);
      e.Percent = last_ + 10;
      emit_(std::move(e));
    }
  }
  void dataSent() override {}
  void accepted(std::string_view note) override {
    log_.write(format("  device accepted (%s); restarting", controlEscaped(note)));
    stationEvent e = makeEvent(eventKind::accepted);
    e.Note = note;
    emit_(std::move(e));
  }

 private:
  std::function<void(stationEvent)> emit_;
  sharedLog& log_;
  int last_ = 0;
};

}  // namespace

void sharedLog::write(std::string_view line) {
  const std::lock_guard hold(lock_);
  if (closed_ || failed_) return;
  // failed_ stays set for good, so untold_ is filled at most once.
  if (error err = log_.line(line)) {
    failed_ = true;
    untold_ = err.text();
  }
}

std::string sharedLog::takeFailure() {
  const std::lock_guard hold(lock_);
  // Emptied as it is taken, so the loop hears of the failure once.
  return std::exchange(untold_, {});
}

void sharedLog::close() {
  const std::lock_guard hold(lock_);
  closed_ = true;
}

void newsQueue::push(senderNews news) {
  const std::lock_guard hold(lock_);
  news_.push_back(std::move(news));
}

std::vector<senderNews> newsQueue::take() {
  const std::lock_guard hold(lock_);
  return std::exchange(news_, {});
}

std::chrono::milliseconds sendBudget(int64_t size) {
  // Multiplied before dividing to keep the milliseconds: 5000 bytes give 434 ms. For 1152000 bytes
  // the data takes 100 s and the waits 135 s, so the budget is 470 s.
  const auto data = std::chrono::milliseconds(size * 1000 / kLineBytesPerSecond);
  return 2 * (data + std::chrono::duration_cast<std::chrono::milliseconds>(kSendWaits));
}

void runBundleSend(const bundleSend& job, newsQueue& news) {
  // The observer doesn't know the device or the kind of bundle; both are filled in here for each
  // event.
  const auto tell = [&](stationEvent e) {
    e.Kind = job.Bundle.Kind;
    senderNews n;
    n.Device = job.Device;
    n.Event = std::move(e);
    news.push(std::move(n));
  };
  progressEvents observer(tell, *job.Log);
  const settledBundle& b = job.Bundle;
  error err = unchangedSince(b.Path, b.Bytes.Stamp);
  if (!err) {
    err = sendBytes(job.Node, baseName(b.Path), *b.Bytes.Data, observer, steadyClock(),
                    systemPortCalls(), job.Budget);
  }
  // Nothing is pushed after this, so the loop can take it as the sender's last word.
  senderNews end;
  end.Device = job.Device;
  end.Ended = true;
  if (err) end.Error = err.text();
  news.push(std::move(end));
}

}  // namespace kyp
