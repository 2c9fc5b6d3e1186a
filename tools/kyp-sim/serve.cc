#include "serve.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "base/console.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "inbound_line.h"
#include "run_on_filler.h"

namespace kyp::sim {
namespace {

using namespace std::chrono_literals;

// The host has read the acceptance long before this: the side closes after it.
constexpr auto kAwayGrace = 300ms;

unique_fd stopSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaddset(&set, sig);
  unique_fd fd(::signalfd(-1, &set, SFD_CLOEXEC));
  if (!fd.valid()) fatalf("signalfd: %s", describeErrno(errno));
  return fd;
}

// Watches the device side for the host's opens and closes.
unique_fd watchOpens(const std::string& path) {
  unique_fd fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!fd.valid() || ::inotify_add_watch(fd.get(), path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
    fatalf("inotify %s: %s", path, describeErrno(errno));
  }
  return fd;
}

void logOpens(int watch, eventLog& log) {
  alignas(struct inotify_event) char buf[4096];
  const ssize_t n = ::read(watch, buf, sizeof buf);
  for (ssize_t at = 0; at < n;) {
    const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
    if (e->mask & IN_OPEN) log.add("open");
    if (e->mask & IN_CLOSE) log.add("close");
    at += static_cast<ssize_t>(sizeof *e + e->len);
  }
}

// Whether the line at the front of the outbox is running on now.
bool runningOn(device& dev, simClock::time_point now) {
  const auto& outbox = dev.outbox();
  return !outbox.empty() && outbox.front().Due <= now && now < outbox.front().RunsUntil;
}

// Writes what is due. A host that doesn't read lets the device side's input
// queue fill up; what doesn't fit then is lost, as on a real line.
void flushDue(device& dev, int master, simClock::time_point now, eventLog& log,
              runOnFiller& filler) {
  auto& outbox = dev.outbox();
  while (!outbox.empty() && outbox.front().Due <= now) {
    if (outbox.front().runsOn() && !filler.started()) log.add("run-on");
    if (runningOn(dev, now)) {
      filler.write(master, outbox.front(), now);
      return;
    }
    if (outbox.front().runsOn()) {
      log.add("run-on-end", std::to_string(filler.finish()));
    } else {
      log.add("sent", outbox.front().Line);
    }
    [[maybe_unused]] const ssize_t n =
        ::write(master, outbox.front().Bytes.data(), outbox.front().Bytes.size());
    outbox.pop_front();
  }
}

struct timespec until(simClock::time_point now, simClock::time_point wake) {
  const auto left = std::max(std::chrono::nanoseconds(0),
                             std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now));
  return {static_cast<time_t>(left.count() / 1'000'000'000), left.count() % 1'000'000'000};
}

}  // namespace

void serve(pty& port, device& dev, const simOptions& options, eventLog& log) {
  const unique_fd signals = stopSignals();
  const unique_fd opens = watchOpens(port.devicePath());
  inboundLine in(options.Baud);
  runOnFiller filler(options.Baud);
  simClock::time_point nextChat = simClock::now() + 1s;
  std::optional<simClock::time_point> awayAt;  // when a device gone for its restart closes
  for (;;) {
    const simClock::time_point now = simClock::now();
    flushDue(dev, port.master(), now, log, filler);
    if (dev.away() && dev.outbox().empty() && !awayAt) awayAt = now + kAwayGrace;
    if (dev.unplugged() && (!dev.away() || (awayAt && *awayAt <= now))) {
      port.unplug();
      return;
    }
    // A device that owes the host an answer reads on only once it is out.
    const bool listening = dev.outbox().empty();
    if (const std::string_view bytes = in.arrived(now); listening && !bytes.empty()) {
      in.take(dev.take(bytes, now));
      continue;
    }
    if (options.Chatty && nextChat <= now) {
      dev.chat(now);
      nextChat += 1s;
      continue;
    }
    const bool runOn = runningOn(dev, now);
    std::optional<simClock::time_point> wake =
        listening ? in.nextArrival() : dev.outbox().front().Due;
    if (runOn) wake = filler.nextWake(dev.outbox().front());
    if (awayAt) wake = awayAt;
    if (options.Chatty) wake = std::min(wake.value_or(nextChat), nextChat);

    short masterEvents = in.wantsMore() ? POLLIN : 0;
    if (runOn && filler.waitsForRoom()) masterEvents |= POLLOUT;
    struct pollfd fds[] = {
        {signals.get(), POLLIN, 0}, {opens.get(), POLLIN, 0}, {port.master(), masterEvents, 0}};
    const struct timespec timeout = wake ? until(now, *wake) : timespec{};
    if (::ppoll(fds, 3, wake ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
      fatalf("poll: %s", describeErrno(errno));
    }
    // Opens first, so that a host that came and went before the stop is on record.
    if (fds[1].revents & POLLIN) logOpens(opens.get(), log);
    if (fds[0].revents & POLLIN) return;
    if (fds[2].revents & POLLIN) in.read(port.master(), simClock::now());
  }
}

}  // namespace kyp::sim
