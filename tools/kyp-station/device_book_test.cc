#include "device_book.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

using namespace std::chrono_literals;
using lines = std::vector<std::string>;

// A book driven by hand: the slots as the file system would show them, a
// clock that moves only when told, and what the book asks for as texts:
// "found usb-1 KYP1", "send 1 firmware /dev/ttyACM1", "failed usb-1: why".
class bench {
 public:
  struct setting {
    bool Again = false;
    int64_t Jobs = 0;
    std::chrono::milliseconds RestartWait = 30s;
  };
  bench() : bench(setting{}) {}
  explicit bench(setting s) : book_(rulesOf(s)) {}

  // The slots present from now on: "slot=node" or "slot=node@identity".
  lines show(const lines& present) {
    std::vector<slotDevice> devices;
    for (const std::string& p : present) {
      slotDevice d;
      const size_t eq = p.find('='), at = p.find('@');
      d.Slot = p.substr(0, eq);
      d.Node = p.substr(eq + 1, at == std::string::npos ? std::string::npos : at - eq - 1);
      if (at != std::string::npos) d.Identity = p.substr(at + 1);
      d.ByNode = d.Slot.starts_with("tty");
      devices.push_back(d);
    }
    return texts(book_.scanned(devices, now_));
  }
  lines after(std::chrono::milliseconds length) {
    now_ += length;
    return texts(book_.tick(now_));
  }
  lines accepted(int device) {
    return texts(book_.sendEnded(device, {}, now_, std::chrono::system_clock::time_point{}));
  }
  lines refused(int device, const std::string& why) {
    return texts(book_.sendEnded(device, error(why), now_, {}));
  }
  lines stop() { return texts(book_.stop(now_)); }
  deviceBook& book() { return book_; }
  // The bundle that each failure so far was told against.
  const lines& failedKinds() const { return failedKinds_; }

 private:
  static bookRules rulesOf(setting s) {
    bookRules rules;
    rules.Kinds = {"database", "firmware"};
    rules.Again = s.Again;
    rules.Jobs = s.Jobs;
    rules.RestartWait = s.RestartWait;
    return rules;
  }

  lines texts(const deviceBook::actions& actions) {
    lines out;
    for (const bookAction& a : actions) {
      if (a.Kind == bookAction::kind::send) {
        out.push_back("send " + std::to_string(a.Device) + " " +
                      (a.Bundle == 0 ? "database " : "firmware ") + a.Node);
        continue;
      }
      const stationEvent& e = a.Event;
      if (e.Event == eventKind::failed) failedKinds_.push_back(e.Kind);
      std::string text = std::string(eventName(e.Event)) + " " + e.Slot;
      if (e.Device) text += " " + *e.Device;
      for (const std::string* detail : {&e.Error, &e.Reason, &e.Message}) {
        if (!detail->empty()) text += ": " + *detail;
      }
      out.push_back(text);
    }
    return out;
  }

  deviceBook book_;
  std::chrono::steady_clock::time_point now_{};
  lines failedKinds_;
};

// One device through both bundles: it restarts between them onto a new node,
// which gets the firmware once the pause is over; its last restart is no
// new device.
TEST(DeviceBook, ADeviceGetsEachBundleOnceAcrossItsRestarts) {
  bench b;
  EXPECT_EQ(b.show({"usb-1=/a@KYP1"}), (lines{"found usb-1 KYP1", "send 1 database /a"}));
  EXPECT_EQ(b.accepted(1), lines{"restarting usb-1 KYP1"});
  EXPECT_EQ(b.show({}), lines{});
  EXPECT_EQ(b.after(2s), lines{});
  EXPECT_EQ(b.show({"usb-1=/b@KYP1"}), lines{});
  EXPECT_EQ(b.after(3s), lines{});
  EXPECT_EQ(b.after(1s), lines{"send 1 firmware /b"});
  EXPECT_EQ(b.accepted(1), (lines{"restarting usb-1 KYP1", "done usb-1 KYP1"}));
  EXPECT_EQ(b.show({}), lines{"gone usb-1 KYP1"});
  EXPECT_EQ(b.after(3s), lines{});
  EXPECT_EQ(b.show({"usb-1=/c@KYP1"}), lines{});
  EXPECT_TRUE(b.book().settled());
  EXPECT_EQ(b.book().summary().Done.size(), 1u);
}

// A device back later than the restart wait fails with the reason; plugged
// in (or coming back) again, it goes on with the bundle it lacks and never
// gets the first twice. A longer wait lets it finish at once.
TEST(DeviceBook, ASlowRestart) {
  bench b;
  b.show({"usb-1=/a@KYP1"});
  b.accepted(1);
  b.show({});
  EXPECT_EQ(b.after(6s + 30s),
            lines{"failed usb-1 KYP1: did not come back on its slot within 30 s"});
  EXPECT_EQ(b.after(4s), lines{});
  EXPECT_EQ(b.show({"usb-1=/b@KYP1"}), (lines{"found usb-1 KYP1", "send 1 firmware /b"}));
  b.accepted(1);
  const runSummary s = b.book().summary();
  EXPECT_EQ(s.Done.size(), 1u);
  EXPECT_EQ(s.Failed.size(), 0u);

  bench patient({.RestartWait = 60s});
  patient.show({"usb-1=/a@KYP1"});
  patient.accepted(1);
  patient.show({});
  EXPECT_EQ(patient.after(40s), lines{});
  patient.show({"usb-1=/b@KYP1"});
  EXPECT_EQ(patient.after(100ms), lines{"send 1 firmware /b"});
}

// An updated device plugged in again, on its slot after a while or on
// another at once, is skipped with a word of when and where; -again updates
// it anew.
TEST(DeviceBook, AnUpdatedDevicePluggedInAgain) {
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "-again" : "once");
    bench b({.Again = again});
    b.show({"usb-1=/a@KYP1"});
    b.accepted(1);
    b.show({});
    b.show({"usb-1=/b@KYP1"});
    b.after(6s);
    b.accepted(1);
    b.show({});
    const lines elsewhere = b.show({"usb-2=/c@KYP1"});
    if (again) {
      EXPECT_EQ(elsewhere, (lines{"found usb-2 KYP1", "send 1 database /c"}));
      continue;
    }
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_EQ(elsewhere[0],
              "skipped usb-2 KYP1: updated at 1970-01-01T00:00:00.000Z on usb-1; run the "
              "station with -again to update it again");
    EXPECT_EQ(b.book().device(1).State, deviceState::skipped);
    EXPECT_EQ(b.book().summary().Done.size(), 1u);
  }
}

// One identity on two devices at once (udev points it at the newest) tells
// neither apart: both are updated, with a warning that names both slots.
TEST(DeviceBook, ASharedIdentityIsNotTrusted) {
  bench b;
  b.show({"usb-1=/a@000000"});
  b.accepted(1);
  b.show({});
  b.show({"usb-1=/b@000000"});
  b.after(6s);
  b.accepted(1);
  EXPECT_EQ(b.show({"usb-1=/b", "usb-2=/c@000000"}),
            (lines{"warning usb-2 000000: 000000 names two devices, on usb-1 and on usb-2: each "
                   "is updated as a device of its own",
                   "found usb-2 000000", "send 2 database /c"}));
  EXPECT_EQ(b.accepted(2), lines{"restarting usb-2 000000"});
  // By its slot now: the first device's node no longer carries the name.
  b.show({"usb-1=/b"});
  b.show({"usb-1=/b", "usb-2=/d"});
  EXPECT_EQ(b.after(6s), lines{"send 2 firmware /d"});
}

// Where slots are nodes, the one node new since a restart is the device
// back; with two, the station can't tell and fails the device rather than
// guess. Devices are followed one at a time.
TEST(DeviceBook, NodeSlotsFollowOneRestartAtATime) {
  bench b;
  EXPECT_EQ(b.show({"ttyACM0=/dev/ttyACM0", "ttyACM1=/dev/ttyACM1"}),
            (lines{"found ttyACM0", "found ttyACM1", "send 1 database /dev/ttyACM0"}));
  b.accepted(1);
  b.show({"ttyACM1=/dev/ttyACM1"});
  b.show({"ttyACM1=/dev/ttyACM1", "ttyACM2=/dev/ttyACM2"});
  EXPECT_EQ(b.after(6s), lines{"send 1 firmware /dev/ttyACM2"});
  EXPECT_EQ(b.accepted(1),
            (lines{"restarting ttyACM2", "done ttyACM2", "send 2 database /dev/ttyACM1"}));
  // Its last restart, onto yet another node, is no new device.
  b.show({"ttyACM1=/dev/ttyACM1"});
  EXPECT_EQ(b.show({"ttyACM1=/dev/ttyACM1", "ttyACM0=/dev/ttyACM0"}), lines{});

  b.accepted(2);
  b.show({"ttyACM0=/dev/ttyACM0"});
  b.after(20s);
  b.show({"ttyACM0=/dev/ttyACM0", "ttyACM3=/dev/ttyACM3", "ttyACM4=/dev/ttyACM4"});
  EXPECT_EQ(b.after(100ms),
            (lines{"failed ttyACM1: more than one new node could be the device back from its "
                   "restart"}));
}

// Another device on a slot where one restarts: the one awaited fails with
// the reason, and the newcomer is updated as a device of its own. A slot
// without an identity yet is neither.
TEST(DeviceBook, AnotherDeviceBackOnTheSlot) {
  bench b({.RestartWait = 5s});
  b.show({"usb-1=/a@KYP1"});
  b.accepted(1);
  b.show({});
  EXPECT_EQ(b.show({"usb-1=/b"}), lines{});
  EXPECT_EQ(b.after(6s), lines{});
  EXPECT_EQ(b.show({"usb-1=/b@KYP2"}),
            (lines{"failed usb-1 KYP1: another device (KYP2) came back on the slot",
                   "found usb-1 KYP2", "send 2 database /b"}));
}

// A node's name taken at once by the next device: its other identity tells
// it apart, between two scans.
TEST(DeviceBook, AnotherIdentityOnTheSameNodeIsAnotherDevice) {
  bench b;
  b.show({"usb-1=/a@KYP1"});
  b.accepted(1);
  b.show({});
  b.show({"usb-1=/a@KYP1"});
  b.after(6s);
  b.accepted(1);
  EXPECT_EQ(b.show({"usb-1=/a@KYP2"}),
            (lines{"gone usb-1 KYP1", "found usb-1 KYP2", "send 2 database /a"}));
}

// A device that failed is tried again when plugged in again: with an
// identity, it goes on where it failed; without, it starts anew on its
// slot. Each counts once, by its last outcome.
TEST(DeviceBook, AFailedDeviceIsRetried) {
  bench b;
  b.show({"usb-1=/a@KYP1", "usb-2=/b"});
  b.refused(1, "device: flash full");
  EXPECT_EQ(b.refused(2, "Port has been closed"), lines{"failed usb-2: Port has been closed"});
  EXPECT_EQ(b.show({}), (lines{"gone usb-1 KYP1", "gone usb-2"}));
  EXPECT_EQ(b.show({"usb-1=/c@KYP1", "usb-2=/d"}),
            (lines{"found usb-1 KYP1", "found usb-2", "send 1 database /c", "send 2 database /d"}));
  b.accepted(1);
  b.show({"usb-2=/d"});
  b.show({"usb-1=/e@KYP1", "usb-2=/d"});
  EXPECT_EQ(b.after(6s), lines{"send 1 firmware /e"});
  b.accepted(1);
  b.refused(2, "device: flash full");
  const runSummary s = b.book().summary();
  ASSERT_EQ(s.Done.size(), 1u);
  EXPECT_EQ(s.Done[0].Device, "KYP1");
  ASSERT_EQ(s.Failed.size(), 1u);
  EXPECT_EQ(s.Failed[0].Error, "device: flash full");
}

// An arrival that belongs to a device on its way goes to it: a second link
// to its node, its identity while its bundle is on the wire.
TEST(DeviceBook, NoDeviceIsSentToByTwo) {
  bench b;
  EXPECT_EQ(b.show({"usb-1=/a@KYP1", "usb-9=/a@KYP1"}),
            (lines{"found usb-1 KYP1", "send 1 database /a"}));
  EXPECT_EQ(b.show({"usb-2=/b@KYP1"}), lines{});  // unplugged meanwhile, back elsewhere
  EXPECT_EQ(b.refused(1, "Port has been closed"), lines{"failed usb-1 KYP1: Port has been closed"});
  EXPECT_EQ(b.show({"usb-2=/b@KYP1"}), (lines{"found usb-2 KYP1", "send 1 database /b"}));
}

// -jobs holds the devices beyond it waiting, in the order they came.
TEST(DeviceBook, JobsLimitTheDevicesUnderWay) {
  bench b({.Jobs = 1});
  EXPECT_EQ(b.show({"usb-1=/a@K1", "usb-2=/b@K2"}),
            (lines{"found usb-1 K1", "found usb-2 K2", "send 1 database /a"}));
  b.accepted(1);
  b.show({"usb-2=/b@K2"});
  EXPECT_EQ(b.after(6s + 30s), (lines{"failed usb-1 K1: did not come back on its slot within 30 s",
                                      "send 2 database /b"}));
}

// The stop: what is on the wire finishes its bundle and goes no further;
// one between bundles ends at once; those waiting are never begun and end
// stopped, each an outcome of its own (one plugged in again to retry among
// them), and a device gone before its turn is no device of the run.
TEST(DeviceBook, AStopBeginsNothing) {
  bench b({.Jobs = 2});
  b.show({"usb-1=/a@K1", "usb-2=/b@K2", "usb-3=/c@K3", "usb-4=/d@K4", "usb-5=/e@K5"});
  b.accepted(1);
  b.refused(2, "device: flash full");
  b.show({"usb-3=/c@K3", "usb-4=/d@K4"});
  b.show({"usb-2=/f@K2", "usb-3=/c@K3", "usb-4=/d@K4"});
  EXPECT_EQ(b.book().onWire(), std::vector<int>{3});
  EXPECT_EQ(b.stop(), (lines{"failed usb-1 K1: stopped before the next bundle", "stopped usb-2 K2",
                             "stopped usb-4 K4"}));
  EXPECT_EQ(b.accepted(3),
            (lines{"restarting usb-3 K3", "failed usb-3 K3: stopped before the next bundle"}));
  EXPECT_EQ(b.after(60s), lines{});
  EXPECT_TRUE(b.book().settled());
  const runSummary s = b.book().summary();
  EXPECT_EQ(s.Failed.size(), 2u);
  EXPECT_EQ(s.Done.size(), 0u);
  ASSERT_EQ(s.Stopped.size(), 2u);
  EXPECT_EQ(s.Stopped[0].Slot, "usb-2");
  EXPECT_EQ(s.Stopped[1].Slot, "usb-4");
}

// An identity that moves onto the node of another device whose bundle is on
// the wire (its name first there now) starts no second job on that node: the
// warning, and that device goes on with its update; the first, no longer
// told by its name, goes on by its slot.
TEST(DeviceBook, AnIdentityMovedOntoABusyNodeStartsNothing) {
  bench b;
  b.show({"usb-1=/a@KYP1", "usb-2=/b@KYP2"});
  EXPECT_EQ(b.show({"usb-1=/a", "usb-2=/b@KYP1"}),
            lines{"warning usb-2 KYP1: KYP1 names two devices, on usb-1 and on usb-2: each is "
                  "updated as a device of its own"});
  EXPECT_EQ(b.book().onWire(), (std::vector<int>{1, 2}));
  EXPECT_EQ(b.accepted(2), lines{"restarting usb-2 KYP2"});
  b.accepted(1);
  b.show({});
  b.show({"usb-1=/c", "usb-2=/d@KYP2"});
  EXPECT_EQ(b.after(6s), (lines{"send 1 firmware /c", "send 2 firmware /d"}));
  b.accepted(1);
  b.accepted(2);
  const runSummary s = b.book().summary();
  EXPECT_EQ(s.Done.size(), 2u);
  EXPECT_EQ(s.Failed.size(), 0u);
}

// A device without identity that restarts slower than the wait fails, and
// what comes back later on its slot starts anew; a second time in a row the
// slot is held with the likely cause: the device back late gets nothing,
// nor does one back within 10 s of going, and only one plugged in after
// that starts anew. The next failure in a row holds the slot at once.
TEST(DeviceBook, ASlowRestartWithoutIdentityHoldsItsSlot) {
  bench b({.RestartWait = 2s});
  b.show({"usb-1=/a"});
  b.accepted(1);
  b.show({});
  EXPECT_EQ(b.after(8s), lines{"failed usb-1: did not come back on its slot within 2 s"});
  b.after(4s);
  EXPECT_EQ(b.show({"usb-1=/b"}), (lines{"found usb-1", "send 1 database /b"}));
  b.accepted(1);
  b.show({});
  const std::string verdict =
      "failed usb-1: devices on this slot take longer than -restart-wait (2 s) to come back";
  EXPECT_EQ(b.after(8s), lines{verdict});
  b.after(4s);
  EXPECT_EQ(b.show({"usb-1=/c"}), lines{});
  EXPECT_EQ(b.after(30s), lines{});
  EXPECT_EQ(b.show({}), lines{"gone usb-1"});
  b.after(9s);
  EXPECT_EQ(b.show({"usb-1=/d"}), lines{});
  b.show({});
  b.after(10s);
  EXPECT_EQ(b.show({"usb-1=/e"}), (lines{"found usb-1", "send 1 database /e"}));
  b.accepted(1);
  b.show({});
  EXPECT_EQ(b.after(8s), lines{verdict});
  const runSummary s = b.book().summary();
  ASSERT_EQ(s.Failed.size(), 1u);
  EXPECT_EQ(s.Failed[0].Error,
            "devices on this slot take longer than -restart-wait (2 s) to come back");
}

// Only misses in a row hold a slot: devices with an identity are told apart
// however late they are, and an update done between two misses starts the
// count again.
TEST(DeviceBook, OnlyLateDevicesWithoutIdentityInARowHoldASlot) {
  bench withIds({.RestartWait = 2s});
  for (int n = 1; n <= 2; ++n) {
    const std::string id = "K" + std::to_string(n);
    withIds.show({"usb-1=/" + id + "@" + id});
    EXPECT_EQ(withIds.accepted(n), lines{"restarting usb-1 " + id});
    withIds.show({});
    EXPECT_EQ(withIds.after(8s),
              lines{"failed usb-1 " + id + ": did not come back on its slot within 2 s"});
    withIds.after(11s);
  }

  // Without identity the slot tells the device: a retry there is the same one.
  bench b({.Again = true, .RestartWait = 2s});
  b.show({"usb-1=/a"});
  b.accepted(1);
  b.show({});
  EXPECT_EQ(b.after(8s), lines{"failed usb-1: did not come back on its slot within 2 s"});
  b.after(11s);
  b.show({"usb-1=/b"});
  b.accepted(1);
  b.show({});
  b.after(3s);
  b.show({"usb-1=/c"});
  b.after(4s);
  EXPECT_EQ(b.accepted(1), (lines{"restarting usb-1", "done usb-1"}));
  b.show({});
  b.after(11s);
  EXPECT_EQ(b.show({"usb-1=/d"}), (lines{"found usb-1", "send 2 database /d"}));
  b.accepted(2);
  b.show({});
  EXPECT_EQ(b.after(8s), lines{"failed usb-1: did not come back on its slot within 2 s"});
}

// A failure names the bundle the device was on, or the one it still lacked.
TEST(DeviceBook, AFailureNamesTheBundleItStoppedAt) {
  bench b({.RestartWait = 5s});
  b.show({"usb-1=/a@K1", "usb-2=/b@K2", "usb-3=/c@K3"});
  b.refused(1, "device: flash full");
  b.accepted(2);
  b.accepted(3);
  b.show({"usb-3=/e@K3"});
  b.after(6s);
  b.refused(3, "device: flash full");
  EXPECT_EQ(b.after(5s), lines{"failed usb-2 K2: did not come back on its slot within 5 s"});
  EXPECT_EQ(b.failedKinds(), (lines{"database", "firmware", "firmware"}));
}

// Back on its slot within 10 s of going, a device without identity is back
// from its last restart; after that, however many scans saw the slot empty,
// whatever comes is a new device.
TEST(DeviceBook, TenSecondsTellARestartFromANewPlug) {
  struct {
    const char* name;
    std::vector<std::chrono::milliseconds> empty;  // a scan of the empty slot after each
    lines back;
  } cases[] = {
      {"back within 10 s", {9s, 900ms}, {}},
      {"back after 10 s", {10s}, {"found usb-1", "send 2 database /c"}},
      {"back after scans of the empty slot", {5s, 6s}, {"found usb-1", "send 2 database /c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bench b;
    b.show({"usb-1=/a"});
    b.accepted(1);
    b.show({});
    b.show({"usb-1=/b"});
    b.after(6s);
    b.accepted(1);
    b.show({});
    for (const std::chrono::milliseconds gap : c.empty) {
      b.after(gap);
      b.show({});
    }
    EXPECT_EQ(b.show({"usb-1=/c"}), c.back);
  }
}

// A device that failed keeps its record: a device without identity plugged
// into its slot is one of its own, and the failure still counts.
TEST(DeviceBook, AnotherDeviceOnTheSlotOfAFailedOne) {
  bench b;
  b.show({"usb-1=/a@KYP1"});
  b.refused(1, "device: flash full");
  b.show({});
  EXPECT_EQ(b.show({"usb-1=/b"}), (lines{"found usb-1", "send 2 database /b"}));
  ASSERT_EQ(b.book().summary().Failed.size(), 2u);
  EXPECT_EQ(b.book().summary().Failed[0].Device, "KYP1");
}

// Devices on other slots leave a device that restarts alone; one unplugged
// while it waits for its turn is shown gone and is no device of the run.
TEST(DeviceBook, OtherSlotsLeaveARestartAlone) {
  bench b({.Jobs = 1});
  b.show({"usb-1=/a@K1"});
  b.accepted(1);
  b.show({});
  EXPECT_EQ(b.show({"usb-2=/b@K2"}), lines{"found usb-2 K2"});
  EXPECT_EQ(b.show({}), lines{"gone usb-2 K2"});
  EXPECT_EQ(b.show({"usb-1=/c@K1", "usb-3=/d@K3"}), lines{"found usb-3 K3"});
  EXPECT_EQ(b.after(6s), lines{"send 1 firmware /c"});
  EXPECT_EQ(b.accepted(1), (lines{"restarting usb-1 K1", "done usb-1 K1", "send 3 database /d"}));
  const runSummary s = b.book().summary();
  for (const auto* entries : {&s.Done, &s.Failed}) {
    for (const runSummary::entry& e : *entries) EXPECT_NE(e.Slot, "usb-2");
  }
}

// Where slots are nodes, a device with an identity on the node just left by
// one that restarts is another device: the one awaited never gets its bundle.
TEST(DeviceBook, NodeSlotsNeverSendToAnotherDeviceOnTheOldNode) {
  bench b;
  b.show({"ttyACM0=/dev/ttyACM0"});
  b.accepted(1);
  b.show({});
  EXPECT_EQ(b.show({"ttyACM0=/dev/ttyACM0@KYP5"}), lines{"found ttyACM0 KYP5"});
  EXPECT_EQ(b.after(6s), lines{});
  EXPECT_EQ(b.after(30s), (lines{"failed ttyACM0: did not come back on its slot within 30 s",
                                 "send 2 database /dev/ttyACM0"}));
}

// An identity that moves to a newcomer while the first device's bundle is
// on the wire: both are updated, each on its own slot.
TEST(DeviceBook, AnIdentityTakenWhileTheFirstIsOnTheWire) {
  bench b;
  b.show({"usb-1=/a@000000"});
  EXPECT_EQ(b.show({"usb-1=/a", "usb-2=/b@000000"}),
            (lines{"warning usb-2 000000: 000000 names two devices, on usb-1 and on usb-2: each "
                   "is updated as a device of its own",
                   "found usb-2 000000", "send 2 database /b"}));
  b.accepted(1);
  b.show({"usb-2=/b@000000"});
  b.show({"usb-1=/c", "usb-2=/b@000000"});
  EXPECT_EQ(b.after(6s), lines{"send 1 firmware /c"});
}

// A restart seen before the bundle's end is heard is still its restart: the
// device back on its slot within 10 s is not updated again.
TEST(DeviceBook, ALastRestartSeenBeforeTheEndIsHeard) {
  for (const char* identity : {"", "@KYP1"}) {
    SCOPED_TRACE(identity);
    bench b;
    const std::string id = identity;
    b.show({"usb-1=/a" + id});
    b.accepted(1);
    b.show({});
    b.show({"usb-1=/b" + id});
    b.after(6s);
    EXPECT_EQ(b.show({}), lines{});
    b.after(50ms);
    b.accepted(1);
    b.after(2s);
    EXPECT_EQ(b.show({"usb-1=/c" + id}), lines{});
    EXPECT_EQ(b.book().summary().Done.size(), 1u);
  }
}

}  // namespace
}  // namespace kyp
