#include "write_trouble.h"

#include "base/format.h"

namespace kyp {

std::optional<stationEvent> writeTrouble::note(const std::string& what, const error& err) {
  if (!seen_.insert(what).second) return std::nullopt;
  // The text is data: escaping is the views' business.
  std::string message = what + ": " + err.text();
  told_.push_back(message);
  stationEvent e = makeEvent(eventKind::warning);
  e.Message = std::move(message);
  return e;
}

}  // namespace kyp
