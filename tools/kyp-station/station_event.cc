/*
 * Gives events their names and blank starting form, and picks the text that stands for a slot.
 */
#include "station_event.h"

#include <utility>

namespace kyp {

const char* eventName(eventKind kind) {
  switch (kind) {
    case eventKind::found:
      return "found";
    case eventKind::sending:
      return "sending";
    case eventKind::progress:
      return "progress";
    case eventKind::accepted:
      return "accepted";
    case eventKind::restarting:
      return "restarting";
    case eventKind::done:
      return "done";
    case eventKind::failed:
      return "failed";
    case eventKind::gone:
      return "gone";
    case eventKind::skipped:
      return "skipped";
    case eventKind::stopped:
      return "stopped";
    case eventKind::warning:
      return "warning";
    case eventKind::stopping:
      return "stopping";
  }
  // Reached only by a value outside the enumeration; with no default above, a compiler can warn of
  // a kind left out.
  return "";
}

stationEvent makeEvent(eventKind event, std::string bundle) {
  stationEvent e;
  e.Event = event;
  e.Kind = std::move(bundle);
  return e;
}

// The reference points into the event passed in, so it must not outlive it; a label set but empty
// still wins.
const std::string& shownSlot(const stationEvent& event) {
  return event.Label ? *event.Label : event.Slot;
}

const std::string& shownSlot(const runSummary::entry& entry) {
  return entry.Label ? *entry.Label : entry.Slot;
}

}  // namespace kyp
