#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "slot_scan.h"
#include "station_event.h"

namespace kyp {

// Where a device stands. A device waits for a free job, is updating while a
// bundle is on the wire, and is restarting between two bundles; done,
// failed and skipped are its outcomes, each open to a later plug, and
// stopped that of a device still waiting when the station stopped.
enum class deviceState { waiting, updating, restarting, done, failed, skipped, stopped };

// The rules the book keeps to.
struct bookRules {
  std::vector<std::string> Kinds;  // of the bundles, which each device gets in this order
  std::chrono::milliseconds RestartPause{6000};  // after a bundle, before the next
  std::chrono::milliseconds RestartWait{30000};  // then for the device to show again
  std::chrono::milliseconds RearmAfter{10000};   // gone longer: plugged in again
  bool Again = false;                            // an updated device plugged in again
  int64_t Jobs = 0;  // devices updating or restarting at once; 0 for any number
};

// A device, as far as the station can tell one from another: by its
// identity where it has one that no other device shares, else by its slot.
struct deviceRecord {
  int Number = 0;  // in order of first arrival, from 1
  std::string Slot;
  std::string Node;
  std::optional<std::string> Identity;  // shown; trusted only where Trusted
  bool Trusted = false;                 // its identity tells it apart from every other
  deviceState State = deviceState::waiting;
  size_t Next = 0;                              // the bundles before this one are on the device
  std::chrono::steady_clock::time_point Since;  // when State began; done: its last bundle
  std::chrono::system_clock::time_point UpdatedAt;
  std::string UpdatedOn;                      // the slot it was updated on
  std::string Why;                            // failed: the reason; skipped: the reason
  bool Left = false;                          // gone before its update began: no device of the run
  deviceState Before = deviceState::waiting;  // waiting: its outcome before this plug
};

// What the book asks of the station: an event to show, or a bundle to send
// to a device's node on a job of its own.
struct bookAction {
  enum class kind { show, send };
  kind Kind = kind::show;
  stationEvent Event;  // show, its time still to be set
  int Device = 0;      // the device it is about; 0 for none
  size_t Bundle = 0;   // send
  std::string Node;    // send
};

// The one owner of every device's state. The main loop hands it each scan
// of the slots, the clock's ticks and each bundle's end; the book answers
// with what to show and what to send. It reads no clock and touches no file,
// so tests drive it with a clock of their own.
class deviceBook {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using actions = std::vector<bookAction>;

  explicit deviceBook(bookRules rules) : rules_(std::move(rules)) {}

  // The devices present now, as scanSlots gives them.
  actions scanned(const std::vector<slotDevice>& present, time_point now);
  // Pauses and waits that have run out, and devices that can start now.
  actions tick(time_point now);
  // The end of the bundle sent to device: accepted, or err.
  actions sendEnded(int device, const error& err, time_point now,
                    std::chrono::system_clock::time_point wallNow);
  // No device is started any more; those between bundles end now, failed,
  // and those waiting for their turn end stopped.
  actions stop(time_point now);
  // Device fails now for why, whatever it was doing.
  actions abort(int device, std::string why, time_point now);
  // The slots are node names, as the last scan with a device showed: no two
  // devices restart at once, so that a new node can be told for whose it is.
  bool nodeSlots() const { return nodeSlots_; }

  // Devices with a bundle on the wire.
  std::vector<int> onWire() const;
  // No device waits, updates or restarts.
  bool settled() const;
  bool anyDevice() const { return !devices_.empty(); }
  const deviceRecord& device(int number) const { return devices_.at(number - 1); }
  // Each device once, by its last outcome.
  runSummary summary() const;

 private:
  struct slotSeen {
    std::string Node;
    std::optional<std::string> Identity;
    bool Present = false;
    time_point PresentSince;
    time_point GoneSince;  // the last time it went
    int Owner = 0;         // the device there; 0 while none is known
    // Devices without identity in a row that did not come back on it from a
    // restart; from the second on, the slot is held: none is started there
    // again until one is plugged in after the one back late has gone.
    int Unreturned = 0;
    bool Held = false;
    bool SeenHeld = false;  // held, and a device has shown on it since
  };

  void arrive(const std::string& slot, time_point now, actions& out);
  void pluggedAgain(deviceRecord& d, const std::string& slot, time_point now, actions& out);
  void waitAgain(deviceRecord& d, time_point now, actions& out);
  void newDevice(const std::string& slot, time_point now, actions& out);
  void depart(const std::string& slot, time_point now, actions& out);
  void drop(deviceRecord& d);
  void awaitReturn(deviceRecord& d, time_point now, actions& out);
  void notBack(deviceRecord& d, time_point now, actions& out);
  bool stillHeld(slotSeen& s, time_point now);
  std::optional<std::string> returnSlot(const deviceRecord& d, bool& ambiguous) const;
  void startWaiting(time_point now, actions& out);
  void fail(deviceRecord& d, std::string why, time_point now, actions& out);
  void show(const deviceRecord& d, stationEvent e, actions& out) const;
  int64_t busy() const;
  bool trusted(const std::string& id) const;
  bool trustedIdentity(const slotSeen& s) const;
  deviceRecord* byIdentity(const std::string& id);
  deviceRecord* holderOfNode(const std::string& slot, const std::string& node);
  deviceRecord* onWireAt(const std::string& node);
  bool stillHolds(const deviceRecord& d) const;
  void anotherOnSlot(const std::string& slot, const slotSeen& s, time_point now, actions& out);
  bool awaitedElsewhere(const std::string& slot, const slotSeen& s) const;
  deviceRecord* backFromLastRestart(const std::string& slot, time_point now);
  bool slotClaimed(const deviceRecord& d) const;
  deviceRecord* failedOnSlot(const std::string& slot);
  bool awaitedThere(const std::string& slot, const deviceRecord& except) const;
  bool justGone(const deviceRecord& d, const std::string& slot, time_point now) const;
  void distrust(const std::string& id, const std::string& first, const std::string& second,
                actions& out);
  void adoptIdentity(slotSeen& s);

  bookRules rules_;
  std::vector<deviceRecord> devices_;
  std::map<std::string, slotSeen> slots_;
  std::vector<std::string> untrusted_;  // identities seen on two devices at once
  bool stopping_ = false;
  bool nodeSlots_ = false;
};

}  // namespace kyp
