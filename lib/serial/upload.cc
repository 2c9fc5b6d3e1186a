#include "serial/upload.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "base/console.h"
#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/read_file.h"
#include "serial/line_reader.h"
#include "serial/serial_port.h"
#include "serial/wait_line.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;

constexpr auto kReadTimeLimit = 500ms;
// The device needs a moment after the modem lines drop before it listens.
constexpr auto kSettlePause = 3s;
constexpr int kHandshakeAttempts = 4;
constexpr auto kReadyLimit = 3s;
constexpr size_t kChunkSize = 4096;
constexpr auto kAcceptLimit = 120s;

// "\r  <percent>%" without going through the formatter: it is printed after
// every chunk, so it must cost next to nothing beside the write.
std::string_view progressText(int64_t sent, int64_t size, char (&text)[32]) {
  text[0] = '\r';
  text[1] = text[2] = ' ';
  char* end = std::to_chars(text + 3, text + sizeof text - 1, sent * 100 / size).ptr;
  *end++ = '%';
  return std::string_view(text, static_cast<size_t>(end - text));
}

// The port's input, which gives out once the budget is spent.
class budgetedInput final : public byteInput {
 public:
  budgetedInput(byteInput& port, monotonicClock& clock, monotonicClock::time_point start,
                std::chrono::nanoseconds budget)
      : port_(port), clock_(clock), start_(start), budget_(budget) {}

  // Without a budget the clock is not asked: the waits alone read it.
  readResult read(std::span<char> buffer) override {
    if (budget_ != std::chrono::nanoseconds::max() && clock_.now() - start_ >= budget_) {
      return {0, error("not answering in time")};
    }
    return port_.read(buffer);
  }

 private:
  byteInput& port_;
  monotonicClock& clock_;
  monotonicClock::time_point start_;
  std::chrono::nanoseconds budget_;
};

// The header is written once per attempt whatever becomes of the write: the
// wait that follows tells whether the device heard it.
error handshake(serialPort& port, lineReader& reader, int64_t size, monotonicClock& clock) {
  const std::string header = format("#KYPUPD %d\n", size);
  error last;
  for (int attempt = 0; attempt < kHandshakeAttempts; ++attempt) {
    (void)port.write(header);
    result<std::string> ready = waitLine(reader, "#KYPRDY", kReadyLimit, clock);
    if (ready.ok()) return {};
    last = ready.err();
  }
  return last;
}

error stream(serialPort& port, std::string_view data, uploadObserver& observer) {
  const int64_t size = static_cast<int64_t>(data.size());
  for (size_t offset = 0; offset < data.size(); offset += kChunkSize) {
    const std::string_view chunk = data.substr(offset, kChunkSize);
    if (error err = port.write(chunk)) return err;
    observer.progress(static_cast<int64_t>(offset + chunk.size()), size);
  }
  return {};
}

std::string_view acceptanceNote(std::string_view line) {
  constexpr std::string_view kWithNote = "#KYPOK ";
  if (line.starts_with(kWithNote)) line.remove_prefix(kWithNote.size());
  return line;
}

class textObserver final : public uploadObserver {
 public:
  explicit textObserver(std::function<void(std::string_view)> write) : write_(std::move(write)) {}

  void sending(std::string_view name, int64_t size) override {
    write_(format("  sending %s (%d KB)…\n", controlEscaped(name), size / 1024));
  }
  void progress(int64_t sent, int64_t size) override {
    char text[32];
    write_(progressText(sent, size, text));
  }
  void dataSent() override { write_("\n"); }
  void accepted(std::string_view note) override {
    write_(format("  device accepted (%s); restarting\n", controlEscaped(note)));
  }

 private:
  std::function<void(std::string_view)> write_;
};

// When the budget began; without a budget the clock is not asked.
monotonicClock::time_point budgetStart(monotonicClock& clock, std::chrono::nanoseconds budget) {
  return budget == std::chrono::nanoseconds::max() ? monotonicClock::time_point() : clock.now();
}

struct timeBudget {
  monotonicClock::time_point Start;
  std::chrono::nanoseconds Length;
};

error sendFrom(const std::string& portPath, std::string_view name, std::string_view data,
               uploadObserver& observer, monotonicClock& clock, portCalls& calls,
               timeBudget budget) {
  const int64_t size = static_cast<int64_t>(data.size());
  result<serialPort> opened = serialPort::open(portPath, calls);
  if (!opened.ok()) {
    return errorf("open %s: %w (is the KYP plugged in and on?)", portPath, opened.err());
  }
  serialPort& port = opened.value();  // closed by its record on every way out
  (void)port.clearDtr();
  (void)port.clearRts();
  port.setReadTimeout(kReadTimeLimit);
  budgetedInput input(port, clock, budget.Start, budget.Length);
  // Under a budget a line without end is read at a walk until the budget is spent.
  const bool budgeted = budget.Length != std::chrono::nanoseconds::max();
  lineReader reader(input, budgeted ? &clock : nullptr);

  // Input is never flushed: lines the device sent meanwhile are read and skipped by the first wait.
  clock.sleep(kSettlePause);
  observer.sending(name, size);
  if (error err = handshake(port, reader, size, clock)) return err;
  if (error err = stream(port, data, observer)) return err;
  observer.dataSent();

  result<std::string> accepted = waitLine(reader, "#KYPOK", kAcceptLimit, clock);
  if (!accepted.ok()) return accepted.err();
  observer.accepted(acceptanceNote(accepted.value()));
  return {};
}

}  // namespace

uploadObserver& consoleUploadObserver() {
  static textObserver observer(writeOut);
  return observer;
}

std::unique_ptr<uploadObserver> textUploadObserver(std::function<void(std::string_view)> write) {
  return std::make_unique<textObserver>(std::move(write));
}

error send(const std::string& portPath, const std::string& bundlePath) {
  return send(portPath, bundlePath, steadyClock());
}

error send(const std::string& portPath, const std::string& bundlePath, monotonicClock& clock,
           portCalls& calls) {
  return send(portPath, bundlePath, consoleUploadObserver(), clock, calls);
}

error send(const std::string& portPath, const std::string& bundlePath, uploadObserver& observer,
           monotonicClock& clock, portCalls& calls, std::chrono::nanoseconds budget) {
  const monotonicClock::time_point start = budgetStart(clock, budget);
  result<std::string> bundle = readFile(bundlePath);
  if (!bundle.ok()) return bundle.err();
  return sendFrom(portPath, baseName(bundlePath), bundle.value(), observer, clock, calls,
                  {start, budget});
}

error sendBytes(const std::string& portPath, std::string_view name, std::string_view data,
                uploadObserver& observer, monotonicClock& clock, portCalls& calls,
                std::chrono::nanoseconds budget) {
  return sendFrom(portPath, name, data, observer, clock, calls,
                  {budgetStart(clock, budget), budget});
}

}  // namespace kyp
