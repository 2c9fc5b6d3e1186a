/*
 * Simulates the device's end of an upload over a serial line. take reads host bytes either as text
 * lines or, after an accepted header, as a counted run of data; finishUpload returns it to lines.
 * Replies are not sent directly but queued in outbox_ with a due time, and lastDue_ keeps those
 * times in order. The options choose where the exchange fails, stalls or is cut off. Time is
 * passed in as now, so nothing here sleeps or reads a clock.
 */
#include "device.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

#include "base/console.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "base/text.h"

namespace kyp::sim {
namespace {

// The size of a header "#KYPUPD n", or -1 where the line is none.
int64_t headerSize(std::string_view line) {
  constexpr std::string_view kHeader = "#KYPUPD ";
  if (!line.starts_with(kHeader)) return -1;
  line.remove_prefix(kHeader.size());
  // from_chars must consume the whole rest of the line: "#KYPUPD 120" gives 120, while "#KYPUPD
  // 12x", "#KYPUPD -5" and a number too large for int64_t give -1.
  int64_t size = -1;
  const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), size);
  return ec == std::errc() && ptr == line.data() + line.size() && size >= 0 ? size : -1;
}

}  // namespace

simClock::duration wireTime(size_t bytes, int64_t baud) {
  if (baud <= 0) return {};
  // Counts ten bit times for each byte, multiplying before dividing to keep the precision: 960
  // bytes at 9600 baud take exactly one second.
  return std::chrono::nanoseconds(static_cast<int64_t>(bytes) * 10 * 1'000'000'000 / baud);
}

device::device(const simOptions& options, eventLog& log) : opts_(options), log_(log) {}

void device::powerOn(simClock::time_point now) {
  for (int64_t i = 1; i <= opts_.Banner; ++i) {
    send(format("KYP power-on self test %d of %d ok", i, opts_.Banner), now);
  }
}

void device::chat(simClock::time_point now) {
  // The uptime shown is the number of chats so far, not a time measured from now.
  send(format("KYP status: idle, uptime %d s", ++chats_), now);
}

size_t device::take(std::string_view bytes, simClock::time_point now) {
  size_t used = 0;
  // Stops as soon as a reply is queued, so data sent right behind a header stays untaken until
  // outbox_ is empty again. The return value tells the caller how much was used.
  while (used < bytes.size() && outbox_.empty() && !unplugged_) {
    if (receiving_) {
      used += takeData(bytes.substr(used), now);
    } else if (bytes[used++] == '\n') {
      hostLine(now);
    } else {
      line_ += bytes[used - 1];
    }
  }
  return used;
}

size_t device::takeData(std::string_view bytes, simClock::time_point now) {
  int64_t n = std::min<int64_t>(expected_ - received_, bytes.size());
  // Ends the piece exactly at the cut. With 100 bytes expected, 20 received, UnplugAfter 30 and 50
  // offered, n falls from 50 to 10, and the device unplugs at 30.
  if (opts_.UnplugAfter >= 0) n = std::min(n, opts_.UnplugAfter - received_);
  if (n > 0 && received_ == 0) log_.add("data-begin");
  if (n > 0 && saved_.valid() && ::write(saved_.get(), bytes.data(), n) != n) {
    fatalf("write %s: %s", savedPath_, describeErrno(errno));
  }
  received_ += n;
  if (received_ == expected_) {
    finishUpload(now);
  } else if (received_ == opts_.UnplugAfter) {
    unplug(format("after %d data bytes", received_));
  }
  return static_cast<size_t>(n);
}

void device::hostLine(simClock::time_point now) {
  // Trimming also drops the "\r" of a host that ends its lines with "\r\n", which headerSize would
  // otherwise refuse.
  const std::string line(trimAsciiSpace(line_));
  line_.clear();
  const int64_t size = headerSize(line);
  if (size < 0) {
    log_.add("line", quote(line));
    return;
  }
  log_.add("header", std::to_string(size));
  header(size, now);
}

void device::header(int64_t size, simClock::time_point now) {
  ++headers_;
  if (opts_.UnplugAtHeader == 1 && headers_ == 1) {
    unplug("at the header");
  } else if (opts_.UnplugAtHeader > 0) {
    // The headers before the one it goes away at stay unanswered.
    if (headers_ == opts_.UnplugAtHeader) unplug(format("at header %d", headers_));
  } else if (opts_.Silent || opts_.Chatty) {
    // Never ready: the host's header goes unanswered.
  } else if (opts_.Endless.count() > 0) {
    runOn(now);
  } else if (rejected_ < opts_.Reject) {
    // Only the first Reject headers are refused: with Reject at 2, the third one starts an upload.
    ++rejected_;
    answer("#KYPERR " + opts_.Message, now);
  } else {
    beginUpload(size, now);
  }
}

void device::beginUpload(int64_t size, simClock::time_point now) {
  ++uploads_;
  expected_ = size;
  received_ = 0;
  receiving_ = true;
  if (!opts_.SaveDir.empty()) {
    savedPath_ = joinPath(opts_.SaveDir, format("bundle-%d.bin", uploads_));
    saved_.reset(::open(savedPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!saved_.valid()) fatalf("open %s: %s", savedPath_, describeErrno(errno));
  }
  answer("#KYPRDY", now);
  // With no data to come, takeData would not be called to end the upload. The log then has a
  // data-end without a data-begin.
  if (size == 0) finishUpload(now);
}

void device::finishUpload(simClock::time_point now) {
  receiving_ = false;
  log_.add("data-end", std::to_string(received_));
  // Closed before the answer, so the host never sees the acceptance of a file
  // that a reader could find incomplete.
  if (saved_.valid()) {
    saved_.reset();
    log_.add("saved", savedPath_);
  }
  if (opts_.UnplugAtAcceptance) {
    unplug("before the answer");
    return;
  }
  if (opts_.RejectBundle) {
    answer("#KYPERR " + opts_.Message, now);
    return;
  }
  answer("#KYPOK " + (opts_.Note.empty() ? format("%d bytes", received_) : opts_.Note), now);
  // A negative ComeBack means no restart, and zero still counts as one. away_ sets this absence
  // apart from the other unplugs, which leave it unset.
  if (opts_.ComeBack.count() >= 0) {
    unplug("for the restart");
    away_ = true;
    return;
  }
  // Starting from lastDue_ puts the banner behind the acceptance just queued.
  powerOn(lastDue_);
}

void device::cameBack(simClock::time_point now) {
  unplugged_ = false;
  away_ = false;
  // Restarts the pacing at the return; a later time left from before would hold the banner back.
  lastDue_ = now;
  powerOn(now);
}

void device::unplug(std::string_view when) {
  log_.add("unplugged", when);
  unplugged_ = true;
}

void device::answer(const std::string& line, simClock::time_point now) {
  const simClock::time_point due = now + opts_.Delay;
  if (opts_.Blanks) send("", due);
  send(line, due);
}

void device::runOn(simClock::time_point now) {
  outgoing line{std::max(now + opts_.Delay, lastDue_), opts_.Crlf ? "\r\n" : "\n", ""};
  if (opts_.Endless == kForever) {
    // Nothing queued behind it ever goes out, so lastDue_ may stay.
    line.RunsUntil = simClock::time_point::max();
  } else {
    line.RunsUntil = line.Due + opts_.Endless;
    // Lines queued later wait until the run is over and its last line ending has crossed the wire.
    lastDue_ = line.RunsUntil + wireTime(line.Bytes.size(), opts_.Baud);
  }
  outbox_.push_back(std::move(line));
}

void device::send(const std::string& line, simClock::time_point due) {
  // With Blanks the padding goes on the wire and counts towards its time, while the queue entry
  // keeps the plain line beside the padded bytes. Empty lines are not padded.
  std::string bytes = opts_.Blanks && !line.empty() ? " \t" + line + " \u00a0" : line;
  bytes += opts_.Crlf ? "\r\n" : "\n";
  // A paced line reaches the host when its last byte has crossed the wire.
  lastDue_ = std::max(due, lastDue_) + wireTime(bytes.size(), opts_.Baud);
  // Two lines due at the same moment t, taking 5 ms and 8 ms to send, are queued for t + 5 ms and
  // t + 13 ms.
  outbox_.push_back({lastDue_, std::move(bytes), line});
}

}  // namespace kyp::sim
