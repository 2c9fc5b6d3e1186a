#include <regex>

#include <gtest/gtest.h>

#include "station_view.h"
#include "support/stdout_capture.h"

namespace kyp {
namespace {

// The lines a terminal shows after text, for the few controls the table
// uses to redraw in place (cursor up, carriage return, clear to the end of
// the line); any other control byte stands as "<ctl>", since a terminal
// would act on it. Times read 0:00, however long the test took.
std::string screenOf(const std::string& text) {
  std::vector<std::string> rows(1);
  size_t row = 0;
  static const std::regex kUp("^\x1b\\[([0-9]+)A");
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::smatch up;
    const std::string rest = text.substr(i, 8);
    if (c == '\n') {
      if (++row == rows.size()) rows.emplace_back();
    } else if (c == '\r') {
      // The table clears each line before it writes it, so no column is kept.
    } else if (rest.starts_with("\x1b[K")) {
      rows[row].clear();
      i += 2;
    } else if (std::regex_search(rest, up, kUp)) {
      row -= std::stoul(up[1]);
      i += up.length(0) - 1;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      rows[row] += "<ctl>";
    } else {
      rows[row] += c;
    }
  }
  std::string screen;
  for (const std::string& r : rows) screen += r + "\n";
  return std::regex_replace(screen, std::regex(" [0-9]+:[0-9]{2} "), " 0:00 ");
}

stationEvent on(const std::string& slot, std::optional<std::string> device, eventKind kind,
                std::string bundle = "") {
  stationEvent e = makeEvent(kind, std::move(bundle));
  e.Slot = slot;
  e.Device = std::move(device);
  return e;
}

// What the operator sees at the end of a run: each slot once; a device that
// finished keeps its outcome when its restart takes it off the slot; names
// from outside escaped, in the table and in the summary alike; and every
// column lined up by characters, not bytes.
TEST(TableView, ShowsEachSlotsOutcomeEscapedAndAligned) {
  const std::string hostile = "KYP\x1b[2J1";
  stationEvent failed = on("usb-1", hostile, eventKind::failed, "firmware");
  failed.Error = "device: bad\anews";
  const stationEvent events[] = {
      on("usb-1", hostile, eventKind::found),
      on("usb-\u00e4", "KYP\u00e9", eventKind::found),
      on("usb-2", std::nullopt, eventKind::found),
      on("usb-1", hostile, eventKind::sending, "firmware"),
      on("usb-\u00e4", "KYP\u00e9", eventKind::sending, "firmware"),
      failed,
      on("usb-\u00e4", "KYP\u00e9", eventKind::done),
      on("usb-1", hostile, eventKind::gone),
      on("usb-\u00e4", "KYP\u00e9", eventKind::gone),
      on("usb-2", std::nullopt, eventKind::gone),
  };
  runSummary summary;
  summary.Done.push_back({"usb-\u00e4", "KYP\u00e9", ""});
  summary.Failed.push_back({"usb-1", hostile, failed.Error});

  testing::stdoutCapture out;
  {
    std::unique_ptr<stationView> view = tableView();
    for (const stationEvent& e : events) {
      view->show(e);
      view->tick(std::chrono::steady_clock::now());
    }
    view->summary(summary);
  }
  EXPECT_EQ(screenOf(out.text()),
            "SLOT   DEVICE       TIME   STATE\n"
            "usb-1  KYP\\x1b[2J1  0:00   FAILED: refused the firmware: bad\\anews\n"
            "usb-\u00e4  KYP\u00e9         0:00   done\n"
            "usb-2  -            0:00   gone\n"
            "1 updated, 1 failed\n"
            "  updated: usb-\u00e4 (KYP\u00e9)\n"
            "  failed: usb-1 (KYP\\x1b[2J1): device: bad\\anews\n"
            "\n");
}

}  // namespace
}  // namespace kyp
