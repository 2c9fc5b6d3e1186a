#include "device_book.h"

#include <algorithm>
#include <set>

#include "base/format.h"
#include "event_json.h"

namespace kyp {
namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

bool inFlight(deviceState s) {
  return s == deviceState::waiting || s == deviceState::updating || s == deviceState::restarting;
}

bookAction sendOf(const deviceRecord& d) {
  bookAction a;
  a.Kind = bookAction::kind::send;
  a.Device = d.Number;
  a.Bundle = d.Next;
  a.Node = d.Node;
  return a;
}

bookAction showOf(stationEvent e, int device) {
  bookAction a;
  a.Event = std::move(e);
  a.Device = device;
  return a;
}

bool finished(deviceState s) {
  return s == deviceState::done || s == deviceState::failed || s == deviceState::skipped ||
         s == deviceState::stopped;
}

}  // namespace

deviceBook::actions deviceBook::scanned(const std::vector<slotDevice>& present, time_point now) {
  actions out;
  if (!present.empty()) nodeSlots_ = present.front().ByNode;
  std::set<std::string> seen;
  std::vector<std::string> arrivals;
  for (const slotDevice& d : present) {
    seen.insert(d.Slot);
    slotSeen& s = slots_[d.Slot];
    // A node's name may be taken again at once by the next device, whose
    // identity then tells it apart.
    const bool otherIdentity = s.Identity && d.Identity && *s.Identity != *d.Identity;
    if (s.Present && (s.Node != d.Node || otherIdentity)) depart(d.Slot, now, out);
    if (!s.Present) {
      s.Present = true;
      s.Node = d.Node;
      s.PresentSince = now;
      s.Owner = 0;
    }
    s.Identity = d.Identity;
    if (s.Owner == 0) {
      arrivals.push_back(d.Slot);
    } else {
      adoptIdentity(s);
    }
  }
  for (auto& [slot, s] : slots_) {
    if (s.Present && !seen.count(slot)) depart(slot, now, out);
  }
  for (const std::string& slot : arrivals) {
    if (slots_[slot].Owner == 0) arrive(slot, now, out);
  }
  startWaiting(now, out);
  return out;
}

deviceBook::actions deviceBook::tick(time_point now) {
  actions out;
  for (deviceRecord& d : devices_) {
    if (d.State == deviceState::restarting) awaitReturn(d, now, out);
  }
  startWaiting(now, out);
  return out;
}

deviceBook::actions deviceBook::sendEnded(int device, const error& err, time_point now,
                                          std::chrono::system_clock::time_point wallNow) {
  actions out;
  deviceRecord& d = devices_.at(device - 1);
  if (d.State != deviceState::updating) return out;
  if (err) {
    fail(d, err.text(), now, out);
  } else {
    const std::string kind = rules_.Kinds[d.Next];
    ++d.Next;
    show(d, makeEvent(eventKind::restarting), out);
    if (d.Next == rules_.Kinds.size()) {
      // Since stays when the last bundle began: the restart that follows may
      // have been scanned before its end was heard.
      d.State = deviceState::done;
      slots_[d.Slot].Unreturned = 0;
      d.UpdatedAt = wallNow;
      d.UpdatedOn = d.Slot;
      d.Why.clear();
      show(d, makeEvent(eventKind::done), out);
    } else if (stopping_) {
      fail(d, "stopped before the next bundle", now, out);
    } else {
      d.State = deviceState::restarting;
      d.Since = now;
    }
  }
  startWaiting(now, out);
  return out;
}

deviceBook::actions deviceBook::stop(time_point now) {
  actions out;
  stopping_ = true;
  for (deviceRecord& d : devices_) {
    if (d.State == deviceState::restarting) fail(d, "stopped before the next bundle", now, out);
    // A device plugged in is one of the run, whether or not its turn came.
    if (d.State == deviceState::waiting && !d.Left) {
      d.State = deviceState::stopped;
      d.Since = now;
      show(d, makeEvent(eventKind::stopped), out);
    }
  }
  return out;
}

deviceBook::actions deviceBook::abort(int device, std::string why, time_point now) {
  actions out;
  deviceRecord& d = devices_.at(device - 1);
  if (inFlight(d.State)) fail(d, std::move(why), now, out);
  return out;
}

std::vector<int> deviceBook::onWire() const {
  std::vector<int> numbers;
  for (const deviceRecord& d : devices_) {
    if (d.State == deviceState::updating) numbers.push_back(d.Number);
  }
  return numbers;
}

bool deviceBook::settled() const {
  return std::none_of(devices_.begin(), devices_.end(),
                      [](const deviceRecord& d) { return !d.Left && inFlight(d.State); });
}

runSummary deviceBook::summary() const {
  runSummary s;
  for (const deviceRecord& d : devices_) {
    if (d.Left) continue;
    const runSummary::entry e{d.Slot, d.Identity, d.State == deviceState::failed ? d.Why : ""};
    if (d.State == deviceState::done || d.State == deviceState::skipped) s.Done.push_back(e);
    if (d.State == deviceState::failed || inFlight(d.State)) s.Failed.push_back(e);
    if (d.State == deviceState::stopped) s.Stopped.push_back(e);
  }
  return s;
}

// A device arrives on a slot where none was known: the return of one that
// restarts, a second link to a device's node, an updated device plugged in
// again, a failed one to retry, or a new one.
void deviceBook::arrive(const std::string& slot, time_point now, actions& out) {
  slotSeen& s = slots_[slot];
  if (deviceRecord* d = holderOfNode(slot, s.Node)) {
    s.Owner = d->Number;
    return;
  }
  if (trustedIdentity(s)) {
    deviceRecord* d = byIdentity(*s.Identity);
    if (d && d->Slot != slot && stillHolds(*d)) distrust(*s.Identity, d->Slot, slot, out);
  }
  // Whatever name it shows now, a node with a bundle on the wire is its
  // device's: a second job there could only fail on the port it holds.
  if (deviceRecord* d = onWireAt(s.Node)) {
    s.Owner = d->Number;
    return;
  }
  anotherOnSlot(slot, s, now, out);
  if (awaitedElsewhere(slot, s)) return;
  if (trustedIdentity(s)) {
    if (deviceRecord* d = byIdentity(*s.Identity)) {
      pluggedAgain(*d, slot, now, out);
      return;
    }
  } else if (deviceRecord* d = backFromLastRestart(slot, now)) {
    s.Owner = d->Number;
    return;
  } else if (deviceRecord* d = failedOnSlot(slot)) {
    s.Owner = d->Number;
    if (stillHeld(s, now)) return;
    // The same device or not, none of it can be counted on: it starts anew.
    d->Node = s.Node;
    d->Next = 0;
    waitAgain(*d, now, out);
    return;
  }
  newDevice(slot, now, out);
}

// A device known by its identity, plugged in on slot.
void deviceBook::pluggedAgain(deviceRecord& d, const std::string& slot, time_point now,
                              actions& out) {
  slotSeen& s = slots_[slot];
  if (d.State == deviceState::updating || d.State == deviceState::restarting) return;
  const bool restart =
      finished(d.State) && d.State != deviceState::failed && justGone(d, slot, now);
  d.Slot = slot;
  d.Node = s.Node;
  s.Owner = d.Number;
  if (d.State == deviceState::waiting || restart) return;
  if (d.State == deviceState::failed) {
    waitAgain(d, now, out);
  } else if (rules_.Again) {
    d.Next = 0;
    waitAgain(d, now, out);
  } else {
    d.State = deviceState::skipped;
    d.Why = format("updated at %s on %s; run the station with -again to update it again",
                   rfc3339(d.UpdatedAt), d.UpdatedOn);
    stationEvent e = makeEvent(eventKind::skipped);
    e.Reason = d.Why;
    show(d, std::move(e), out);
  }
}

void deviceBook::waitAgain(deviceRecord& d, time_point now, actions& out) {
  d.Before = d.State;
  d.State = deviceState::waiting;
  d.Since = now;
  show(d, makeEvent(eventKind::found), out);
}

void deviceBook::newDevice(const std::string& slot, time_point now, actions& out) {
  const slotSeen& s = slots_[slot];
  deviceRecord d;
  d.Number = static_cast<int>(devices_.size()) + 1;
  d.Slot = slot;
  d.Node = s.Node;
  d.Identity = s.Identity;
  d.Trusted = s.Identity && trusted(*s.Identity) && !byIdentity(*s.Identity);
  d.Since = now;
  devices_.push_back(d);
  slots_[slot].Owner = d.Number;
  show(devices_.back(), makeEvent(eventKind::found), out);
}

// The slot's device is gone: from a device on its way, a restart; from one
// that waits, an unplug before its update; from any other, a departure to show.
void deviceBook::depart(const std::string& slot, time_point now, actions& out) {
  slotSeen& s = slots_[slot];
  s.Present = false;
  s.GoneSince = now;
  const int owner = std::exchange(s.Owner, 0);
  if (owner == 0) return;
  deviceRecord& d = devices_.at(owner - 1);
  if (d.Slot != slot) return;  // a second link to its node
  if (d.State == deviceState::waiting) drop(d);
  if (finished(d.State) || d.Left) show(d, makeEvent(eventKind::gone), out);
}

// A device that waits and goes before its update begins: a new one is no
// device of the run; one plugged in again to retry keeps its failure.
void deviceBook::drop(deviceRecord& d) {
  if (d.Before == deviceState::waiting) {
    d.Left = true;
    return;
  }
  d.State = d.Before;
}

void deviceBook::awaitReturn(deviceRecord& d, time_point now, actions& out) {
  const time_point pauseEnd = d.Since + rules_.RestartPause;
  if (now < pauseEnd) return;
  bool ambiguous = false;
  const std::optional<std::string> back = returnSlot(d, ambiguous);
  if (ambiguous) {
    fail(d, "more than one new node could be the device back from its restart", now, out);
    return;
  }
  if (back) {
    slotSeen& s = slots_[*back];
    s.Owner = d.Number;
    d.Slot = *back;
    d.Node = s.Node;
    if (!d.Identity && s.Identity && trusted(*s.Identity) && !byIdentity(*s.Identity)) {
      d.Identity = s.Identity;
      d.Trusted = true;
    }
    d.State = deviceState::updating;
    d.Since = now;
    out.push_back(sendOf(d));
    return;
  }
  if (now >= pauseEnd + rules_.RestartWait) notBack(d, now, out);
}

// The device did not come back in time. Without an identity, whatever comes
// back on its slot later starts anew: a second time in a row, the slot
// itself is the likely cause, and is held rather than sent the first
// bundle again and again. (Where slots are nodes, what comes back is a new
// device wherever it shows.)
void deviceBook::notBack(deviceRecord& d, time_point now, actions& out) {
  slotSeen& s = slots_[d.Slot];
  const int inARow = d.Trusted || nodeSlots_ ? 0 : s.Unreturned + 1;
  const int64_t wait = duration_cast<seconds>(rules_.RestartWait).count();
  fail(d,
       inARow >= 2
           ? format("devices on this slot take longer than -restart-wait (%d s) to come back", wait)
           : format("did not come back on its slot within %d s", wait),
       now, out);
  s.Unreturned = inARow;
  s.Held = inARow >= 2;
  s.SeenHeld = false;
}

// Whether the slot, held, holds the device that shows on it now: the first
// to show is the one back late, and so is any that shows within the re-arm
// time of its going; one plugged in after that lifts the hold.
bool deviceBook::stillHeld(slotSeen& s, time_point now) {
  if (!s.Held) return false;
  if (s.SeenHeld && now - s.GoneSince >= rules_.RearmAfter) {
    s.Held = false;
    return false;
  }
  s.SeenHeld = true;
  return true;
}

// Where the device that restarts shows again: by its identity; without one
// on its slot; where slots are nodes, on the one node new since its restart.
std::optional<std::string> deviceBook::returnSlot(const deviceRecord& d, bool& ambiguous) const {
  const auto free = [&](const slotSeen& s) { return s.Owner == 0 || s.Owner == d.Number; };
  if (d.Trusted) {
    const auto own = slots_.find(d.Slot);
    if (own != slots_.end() && own->second.Present && free(own->second) &&
        own->second.Identity == d.Identity) {
      return d.Slot;
    }
    // Never the slot of another device on its way, whatever it shows.
    for (const auto& [slot, s] : slots_) {
      if (s.Present && free(s) && s.Identity == d.Identity && !awaitedThere(slot, d)) return slot;
    }
    return std::nullopt;
  }
  if (!nodeSlots_) {
    const auto own = slots_.find(d.Slot);
    if (own != slots_.end() && own->second.Present && free(own->second)) return d.Slot;
    return std::nullopt;
  }
  std::vector<std::string> fresh;
  for (const auto& [slot, s] : slots_) {
    if (s.Present && free(s) && s.PresentSince >= d.Since && !trustedIdentity(s)) {
      fresh.push_back(slot);
    }
  }
  if (fresh.size() > 1) ambiguous = true;
  if (fresh.size() == 1) return fresh.front();
  const auto own = slots_.find(d.Slot);
  if (fresh.empty() && own != slots_.end() && own->second.Present &&
      own->second.Owner == d.Number) {
    return d.Slot;
  }
  return std::nullopt;
}

void deviceBook::startWaiting(time_point now, actions& out) {
  if (stopping_) return;
  const int64_t limit = nodeSlots_ ? 1 : rules_.Jobs;
  for (deviceRecord& d : devices_) {
    if (d.Left || d.State != deviceState::waiting) continue;
    if (limit > 0 && busy() >= limit) return;
    d.State = deviceState::updating;
    d.Since = now;
    out.push_back(sendOf(d));
  }
}

void deviceBook::fail(deviceRecord& d, std::string why, time_point now, actions& out) {
  const size_t at = std::min(d.Next + 1, rules_.Kinds.size()) - 1;
  slots_[d.Slot].Unreturned = 0;
  d.State = deviceState::failed;
  d.Since = now;
  d.Why = std::move(why);
  stationEvent e = makeEvent(eventKind::failed, rules_.Kinds.empty() ? "" : rules_.Kinds[at]);
  e.Error = d.Why;
  show(d, std::move(e), out);
}

void deviceBook::show(const deviceRecord& d, stationEvent e, actions& out) const {
  e.Slot = d.Slot;
  e.Device = d.Identity;
  out.push_back(showOf(std::move(e), d.Number));
}

int64_t deviceBook::busy() const {
  return std::count_if(devices_.begin(), devices_.end(), [](const deviceRecord& d) {
    return d.State == deviceState::updating || d.State == deviceState::restarting;
  });
}

bool deviceBook::trusted(const std::string& id) const {
  return std::find(untrusted_.begin(), untrusted_.end(), id) == untrusted_.end();
}

bool deviceBook::trustedIdentity(const slotSeen& s) const {
  return s.Identity && trusted(*s.Identity);
}

deviceRecord* deviceBook::byIdentity(const std::string& id) {
  for (auto d = devices_.rbegin(); d != devices_.rend(); ++d) {
    if (!d->Left && d->Trusted && d->Identity == id) return &*d;
  }
  return nullptr;
}

// The device whose node this is, where it still shows on a slot of its own:
// this slot is a second link to it.
deviceRecord* deviceBook::holderOfNode(const std::string& slot, const std::string& node) {
  for (deviceRecord& d : devices_) {
    if (d.Left || d.Slot == slot || d.Node != node) continue;
    if (stillHolds(d)) return &d;
  }
  return nullptr;
}

// The device whose bundle is on the wire to node.
deviceRecord* deviceBook::onWireAt(const std::string& node) {
  for (deviceRecord& d : devices_) {
    if (d.State == deviceState::updating && d.Node == node) return &d;
  }
  return nullptr;
}

// The device's slot still shows the node it had.
bool deviceBook::stillHolds(const deviceRecord& d) const {
  const auto s = slots_.find(d.Slot);
  return s != slots_.end() && s->second.Present && s->second.Node == d.Node &&
         s->second.Owner == d.Number;
}

// A device restarts with an identity, and its slot shows another: that one
// is another device, and the one awaited fails with the reason.
void deviceBook::anotherOnSlot(const std::string& slot, const slotSeen& s, time_point now,
                               actions& out) {
  if (!s.Identity) return;
  for (deviceRecord& d : devices_) {
    if (d.State != deviceState::restarting || d.Slot != slot || !d.Identity ||
        *d.Identity == *s.Identity) {
      continue;
    }
    fail(d, format("another device (%s) came back on the slot", *s.Identity), now, out);
  }
}

// The slot may show a device on its way, which its own job takes: one that
// restarts, by its identity or, without one, by its slot or as the new node;
// or one whose bundle is still on the wire.
bool deviceBook::awaitedElsewhere(const std::string& slot, const slotSeen& s) const {
  for (const deviceRecord& d : devices_) {
    if (d.State != deviceState::updating && d.State != deviceState::restarting) continue;
    if (d.Trusted && (s.Identity == d.Identity || (d.Slot == slot && !s.Identity))) return true;
    if (d.State != deviceState::restarting || d.Trusted) continue;
    if (!nodeSlots_ && d.Slot == slot) return true;
    if (nodeSlots_ && s.PresentSince >= d.Since && !trustedIdentity(s)) return true;
  }
  return false;
}

// Without an identity to go by: the device just updated on this slot (or,
// where slots are nodes, whose node just went) back from its last restart.
deviceRecord* deviceBook::backFromLastRestart(const std::string& slot, time_point now) {
  for (auto d = devices_.rbegin(); d != devices_.rend(); ++d) {
    if (d->Left || d->Trusted || d->State != deviceState::done) continue;
    if (nodeSlots_ ? !slotClaimed(*d) : d->Slot == slot) {
      if (justGone(*d, slot, now)) return &*d;
    }
  }
  return nullptr;
}

// The last device on the slot, where it failed and had no identity to go by.
deviceRecord* deviceBook::failedOnSlot(const std::string& slot) {
  for (auto d = devices_.rbegin(); d != devices_.rend(); ++d) {
    if (d->Left || d->Slot != slot) continue;
    if (d->State == deviceState::failed && !d->Trusted && !nodeSlots_) return &*d;
    return nullptr;
  }
  return nullptr;
}

bool deviceBook::awaitedThere(const std::string& slot, const deviceRecord& except) const {
  return std::any_of(devices_.begin(), devices_.end(), [&](const deviceRecord& d) {
    return d.Number != except.Number && !d.Left && inFlight(d.State) && d.Slot == slot;
  });
}

bool deviceBook::slotClaimed(const deviceRecord& d) const {
  for (const auto& [slot, s] : slots_) {
    if (s.Present && s.Owner == d.Number) return true;
  }
  return false;
}

// The device's slot went less than the re-arm time ago: a restart, not a
// new plug. Where slots are nodes, its old node's departure counts wherever
// it comes back.
bool deviceBook::justGone(const deviceRecord& d, const std::string& slot, time_point now) const {
  if (!nodeSlots_ && d.Slot != slot) return false;
  const auto s = slots_.find(d.Slot);
  if (s == slots_.end()) return false;
  const time_point gone = s->second.GoneSince;
  return gone >= d.Since && now - gone < rules_.RearmAfter;
}

// One identity on two devices at once: it tells neither apart any more.
void deviceBook::distrust(const std::string& id, const std::string& first,
                          const std::string& second, actions& out) {
  untrusted_.push_back(id);
  for (deviceRecord& d : devices_) {
    if (d.Identity == id) d.Trusted = false;
  }
  stationEvent e = makeEvent(eventKind::warning);
  e.Slot = second;
  e.Device = id;
  e.Message =
      format("%s names two devices, on %s and on %s: each is updated as a device of its own", id,
             first, second);
  out.push_back(showOf(std::move(e), 0));
}

void deviceBook::adoptIdentity(slotSeen& s) {
  deviceRecord& d = devices_.at(s.Owner - 1);
  if (d.Identity || !s.Identity || !trusted(*s.Identity) || byIdentity(*s.Identity)) return;
  if (d.Node != s.Node) return;
  d.Identity = s.Identity;
  d.Trusted = true;
}

}  // namespace kyp
