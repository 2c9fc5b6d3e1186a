/*
 * Pins the wording that an operator reads, both from operatorText and from plainLine, which builds
 * on it. The first test runs a table of raw errors through the two functions; the second builds
 * events by hand and checks the finished lines, with and without a slot. Texts are compared whole,
 * so a change of wording in either function has to be made here too.
 */
#include "operator_text.h"

#include <gtest/gtest.h>

#include "station_view.h"

namespace kyp {
namespace {

// The updater's errors as the operator reads them: what happened and what to
// do; anything else as it came.
TEST(OperatorText, SaysWhatToDo) {
  // Percent -1 means that none is known, and 0 is a real percent, so both have a row.
  struct {
    const char* error;
    int percent;
    const char* want;
  } cases[] = {
      {"timed out waiting for #KYPRDY", -1, "not answering (no #KYPRDY after 4 tries)"},
      {"Port has been closed", 40, "unplugged during firmware at 40%: plug it in again to retry"},
      {"input/output error", 0, "unplugged during firmware at 0%: plug it in again to retry"},
      {"Port has been closed", -1, "unplugged during firmware: plug it in again to retry"},
      {"timed out waiting for #KYPOK", 100,
       "no acceptance of the firmware (no #KYPOK): plug it in again to retry"},
      {"device: flash full", -1, "refused the firmware: flash full"},
      {"not answering in time", 10, "not answering in time: plug it in again to retry"},
      {"did not come back on its slot within 30 s", -1,
       "did not come back on its slot within 30 s: plug it in again to finish its update"},
      {"devices on this slot take longer than -restart-wait (2 s) to come back", -1,
       "devices on this slot take longer than -restart-wait (2 s) to come back: run the station "
       "with a longer -restart-wait; this slot waits until the device is unplugged and plugged "
       "in again"},
      {"another device (KYP9) came back on the slot", -1,
       "another device (KYP9) came back on the slot"},
      {"aborted during firmware at 40%", 40, "aborted during firmware at 40%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    stationEvent e = makeEvent(eventKind::failed, "firmware");
    e.Error = c.error;
    e.Percent = c.percent;
    EXPECT_EQ(operatorText(e), c.want);
    // With a slot but no device, the line starts with the bare slot. The wanted texts hold nothing
    // that needs escaping, so plainLine must give them back unchanged after "failed: ".
    e.Slot = "usb-1";
    EXPECT_EQ(plainLine(e), std::string("usb-1: failed: ") + c.want);
  }
}

// Events about no one device stand on their own line.
TEST(OperatorText, StationWideLines) {
  stationEvent warning = makeEvent(eventKind::warning);
  warning.Message = "no serial/by-path links";
  EXPECT_EQ(plainLine(warning), "warning: no serial/by-path links");
  stationEvent stopping = makeEvent(eventKind::stopping);
  stopping.Devices = 3;
  EXPECT_EQ(plainLine(stopping),
            "stopping: 3 devices finish their current bundle; press Ctrl-C again to abort them");
  // A slot and a device together give the label "usb-2 (KYP1)".
  stationEvent skipped = makeEvent(eventKind::skipped);
  skipped.Slot = "usb-2";
  skipped.Device = "KYP1";
  skipped.Reason = "updated at 2026-12-18T01:00:00.000Z on usb-1";
  EXPECT_EQ(plainLine(skipped),
            "usb-2 (KYP1): skipped: updated at 2026-12-18T01:00:00.000Z on usb-1");
}

}  // namespace
}  // namespace kyp
