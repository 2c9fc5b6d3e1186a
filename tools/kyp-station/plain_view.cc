/*
 * Turns station events and the summary of a run into plain text. The view writes what plainLine
 * gives for an event and skips empty results; plainLine takes the words from whatHappened and puts
 * the slot's label in front. File names, notes, reasons and errors are escaped here, as they may
 * hold control characters.
 */
#include "base/console.h"
#include "base/escape.h"
#include "base/format.h"
#include "operator_text.h"
#include "station_view.h"

namespace kyp {
namespace {

// An empty result means no line: progress is left out of the plain view, and plainLine words a
// stop itself before it would get here.
std::string whatHappened(const stationEvent& e) {
  switch (e.Event) {
    case eventKind::found:
      return "found";
    case eventKind::sending:
      // Whole kilobytes, rounded down: 1535 bytes show as 1 KB and 1023 as 0 KB.
      return format("sending %s %s (%d KB)", e.Kind, controlEscaped(e.File), e.Size / 1024);
    case eventKind::progress:
      return "";
    case eventKind::accepted:
      return format("%s accepted (%s)", e.Kind, controlEscaped(e.Note));
    case eventKind::restarting:
      return "restarting";
    case eventKind::done:
      return "done";
    case eventKind::failed:
      // Escaped after operatorText, which has to match the error as it came.
      return format("failed: %s", controlEscaped(operatorText(e)));
    case eventKind::gone:
      return "gone";
    case eventKind::skipped:
      return format("skipped: %s", controlEscaped(e.Reason));
    case eventKind::stopped:
      return kStoppedText;
    case eventKind::warning:
      return format("warning: %s", controlEscaped(e.Message));
    case eventKind::stopping:
      return "";
  }
  return "";
}

class plain final : public stationView {
 public:
  void show(const stationEvent& event) override {
    const std::string line = plainLine(event);
    if (!line.empty()) writeOut(line + "\n");
  }
  void summary(const runSummary& s) override { writeOut(summaryText(s)); }
};

}  // namespace

std::string deviceLabel(const std::string& slot, const std::optional<std::string>& device) {
  if (!device) return controlEscaped(slot);
  return format("%s (%s)", controlEscaped(slot), controlEscaped(*device));
}

std::string plainLine(const stationEvent& event) {
  if (event.Event == eventKind::stopping) return stoppingLine(event.Devices);
  std::string what = whatHappened(event);
  // An event without a slot, such as a warning about the whole station, stands without a label.
  if (what.empty() || event.Slot.empty()) return what;
  return format("%s: %s", deviceLabel(shownSlot(event), event.Device), what);
}

std::string stoppingLine(int devices) {
  return format(
      "stopping: %d devices finish their current bundle; press Ctrl-C again to abort them",
      devices);
}

std::string summaryText(const runSummary& s) {
  // The counts are the sizes of the lists printed below, so the first line agrees with them;
  // warnings are listed but not counted.
  std::string text = format("%d updated, %d failed", s.Done.size(), s.Failed.size());
  // Only a stop leaves devices stopped: the line of any other run is as it always was.
  if (!s.Stopped.empty()) text += format(", %d stopped", s.Stopped.size());
  text += "\n";
  for (const runSummary::entry& d : s.Done)
    text += format("  updated: %s\n", deviceLabel(shownSlot(d), d.Device));
  for (const runSummary::entry& f : s.Failed) {
    text +=
        format("  failed: %s: %s\n", deviceLabel(shownSlot(f), f.Device), controlEscaped(f.Error));
  }
  for (const runSummary::entry& st : s.Stopped)
    text += format("  stopped: %s\n", deviceLabel(shownSlot(st), st.Device));
  for (const std::string& w : s.Warnings) text += format("  warning: %s\n", controlEscaped(w));
  return text;
}

std::unique_ptr<stationView> plainView() {
  return std::make_unique<plain>();
}

}  // namespace kyp
