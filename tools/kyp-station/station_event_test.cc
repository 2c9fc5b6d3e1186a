/*
 * Pins the exact text that events and run summaries turn into, as JSON for programs and as plain
 * text for the operator. The event cases start from one helper with a fixed time, slot and
 * identity, then set the fields that matter to them; the summaries are filled by hand and given
 * the clock's epoch as their time. Whole strings are compared, so the order of keys, the spacing
 * and the closing newline are part of what is held fixed.
 */
#include <gtest/gtest.h>

#include "event_json.h"
#include "station_event.h"
#include "station_view.h"

namespace kyp {
namespace {

stationEvent at(eventKind kind) {
  stationEvent e = makeEvent(kind);
  // Milliseconds since 1970: 1765815087 s is 2025-12-15T16:11:27Z and the remaining 123 ms are the
  // fraction, which shows that the JSON time keeps milliseconds and is in UTC.
  e.Time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1765815087123));
  e.Slot = "usb-0:1.2";
  e.Device = "KYP1";
  return e;
}

// The JSON line carries the keys that apply to its event, and a text from
// outside can't break the object: it is carried as itself, JSON-encoded (a
// control as \u00xx, bidi characters as they are, a stray byte as U+FFFD),
// never as a terminal's escape.
TEST(EventJson, Lines) {
  stationEvent progress = at(eventKind::progress);
  progress.Kind = "firmware";
  progress.Percent = 40;
  stationEvent failed = at(eventKind::failed);
  // With a slot but no identity the key stays, as "device": null. Percent is left at -1 here, and
  // the expected line has no percent key.
  failed.Device.reset();
  failed.Kind = "hazard database";
  failed.Error = "device: \"bad\"\x1b[2J\\ \xff \xe2\x80\xae";
  stationEvent skipped = at(eventKind::skipped);
  skipped.Reason = "updated at 2025-12-15T16:00:00.000Z on usb-0:1.1";
  stationEvent warning = at(eventKind::warning);
  warning.Message = "KYP1 names two devices";
  // About the station, not a slot: a tree's entry passed over, a file not written.
  stationEvent stationWide = makeEvent(eventKind::warning);
  stationWide.Time = warning.Time;
  stationWide.Message =
      "serial/by-path/x leads to /dev/null, which is no serial device: passed over";
  // The helper sets a slot and an identity on this event too, yet the expected line has neither:
  // the kind decides which keys appear, not only which fields are filled.
  stationEvent stopping = at(eventKind::stopping);
  stopping.Devices = 2;
  stationEvent labelled = at(eventKind::found);
  // In JSON the label is added after the slot and doesn't replace it, unlike in the plain texts.
  labelled.Label = "A1";
  struct {
    const char* name;
    stationEvent event;
    std::string want;
  } cases[] = {
      {"skipped", skipped,
       R"({"time": "2025-12-15T16:11:27.123Z", "slot": "usb-0:1.2", "device": "KYP1", "event": "skipped", "reason": "updated at 2025-12-15T16:00:00.000Z on usb-0:1.1"})"
       "\n"},
      {"warning", warning,
       R"({"time": "2025-12-15T16:11:27.123Z", "slot": "usb-0:1.2", "device": "KYP1", "event": "warning", "message": "KYP1 names two devices"})"
       "\n"},
      {"station-wide warning", stationWide,
       R"({"time": "2025-12-15T16:11:27.123Z", "event": "warning", "message": "serial/by-path/x leads to /dev/null, which is no serial device: passed over"})"
       "\n"},
      {"stopped", at(eventKind::stopped),
       R"({"time": "2025-12-15T16:11:27.123Z", "slot": "usb-0:1.2", "device": "KYP1", "event": "stopped"})"
       "\n"},
      {"stopping", stopping,
       R"({"time": "2025-12-15T16:11:27.123Z", "event": "stopping", "devices": 2})"
       "\n"},
      {"found", at(eventKind::found),
       R"({"time": "2025-12-15T16:11:27.123Z", "slot": "usb-0:1.2", "device": "KYP1", "event": "found"})"
       "\n"},
      {"labelled", labelled,
       R"({"time": "2025-12-15T16:11:27.123Z", "slot": "usb-0:1.2", "label": "A1", "device": "KYP1", "event": "found"})"
       "\n"},
      {"progress", progress,
       R"({"time": "2025-12-15T16:11:27.123Z", "slot": "usb-0:1.2", "device": "KYP1", "event": "progress", "kind": "firmware", "percent": 40})"
       "\n"},
      {"failed, hostile", failed,
       R"({"time": "2025-12-15T16:11:27.123Z", "slot": "usb-0:1.2", "device": null, "event": "failed", "kind": "hazard database", "error": "device: \"bad\"\u001b[2J\\ )"
       "\xef\xbf\xbd \xe2\x80\xae\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eventJson(c.event), c.want);
  }
}

// With nobody stopped and no warnings, those keys and counts are left out, while done and failed
// are always expected, even at 0 in the tests below. JSON gives only the counts; the text names
// the devices.
TEST(EventJson, Summary) {
  runSummary s;
  s.Done.push_back({"a", "KYP1", ""});
  s.Failed.push_back({"b", std::nullopt, "device: flash full"});
  EXPECT_EQ(summaryJson(s, std::chrono::system_clock::time_point{}),
            R"({"time": "1970-01-01T00:00:00.000Z", "event": "summary", "done": 1, "failed": 1})"
            "\n");
  EXPECT_EQ(summaryText(s),
            "1 updated, 1 failed\n  updated: a (KYP1)\n  failed: b: device: flash full\n");
}

// Devices that a stop left before their update are counted apart, and the
// run's closing lines name each.
TEST(EventJson, SummaryWithDevicesStopped) {
  runSummary s;
  s.Done.push_back({"a", "KYP1", ""});
  s.Stopped.push_back({"b", "KYP2", ""});
  // The fourth value is the label, so the text says C1 and not c; without an identity no
  // parentheses follow.
  s.Stopped.push_back({"c", std::nullopt, "", "C1"});
  EXPECT_EQ(summaryJson(s, std::chrono::system_clock::time_point{}),
            R"({"time": "1970-01-01T00:00:00.000Z", "event": "summary", "done": 1, "failed": 0, )"
            R"("stopped": 2})"
            "\n");
  EXPECT_EQ(summaryText(s),
            "1 updated, 0 failed, 2 stopped\n  updated: a (KYP1)\n  stopped: b (KYP2)\n"
            "  stopped: C1\n");
  stationEvent stopped = at(eventKind::stopped);
  stopped.Label = "B1";
  EXPECT_EQ(plainLine(stopped), "B1 (KYP1): stopped before its update began");
}

// A file that could not be written is in the summary, its line and its
// text; a label stands for its slot there.
TEST(EventJson, SummaryWithLabelsAndWarnings) {
  runSummary s;
  s.Done.push_back({"a", "KYP1", "", "A1"});
  s.Warnings = {"record: write /r/x: no space left on device", "metrics: \"m\"\x1b"};
  EXPECT_EQ(
      summaryJson(s, std::chrono::system_clock::time_point{}),
      R"({"time": "1970-01-01T00:00:00.000Z", "event": "summary", "done": 1, "failed": 0, )"
      R"("warnings": ["record: write /r/x: no space left on device", "metrics: \"m\"\u001b"]})"
      "\n");
  EXPECT_EQ(
      summaryText(s),
      "1 updated, 0 failed\n  updated: A1 (KYP1)\n"
      "  warning: record: write /r/x: no space left on device\n  warning: metrics: \"m\"\\x1b\n");
}

TEST(PlainLines, OneLinePerChangeOfState) {
  stationEvent sending = at(eventKind::sending);
  sending.Kind = "firmware";
  sending.File = "kyp-fw-1.bin";
  // 98304 / 1024 = 96, hence the "96 KB" expected below.
  sending.Size = 98304;
  stationEvent accepted = at(eventKind::accepted);
  accepted.Kind = "firmware";
  // A raw carriage return would let a device's note overwrite the start of the operator's line, so
  // it is expected as the two characters \r.
  accepted.Note = "fw\r3.2";
  EXPECT_EQ(plainLine(sending), "usb-0:1.2 (KYP1): sending firmware kyp-fw-1.bin (96 KB)");
  EXPECT_EQ(plainLine(accepted), "usb-0:1.2 (KYP1): firmware accepted (fw\\r3.2)");
  // An empty string means that there is no line to print for this event.
  EXPECT_EQ(plainLine(at(eventKind::progress)), "");
  accepted.Label = "A1";
  EXPECT_EQ(plainLine(accepted), "A1 (KYP1): firmware accepted (fw\\r3.2)");
}

}  // namespace
}  // namespace kyp
