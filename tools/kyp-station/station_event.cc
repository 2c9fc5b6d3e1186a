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
  }
  return "";
}

stationEvent makeEvent(eventKind event, std::string bundle) {
  stationEvent e;
  e.Event = event;
  e.Kind = std::move(bundle);
  return e;
}

void eventQueue::push(stationEvent event) {
  const std::lock_guard hold(lock_);
  events_.push_back(std::move(event));
}

std::vector<stationEvent> eventQueue::take() {
  const std::lock_guard hold(lock_);
  return std::exchange(events_, {});
}

}  // namespace kyp
