#include "utc_time.h"

#include <ctime>
#include <limits>

namespace kyp::index {

std::string utcTimeText(uint64_t seconds) {
  // Years beyond 9999 do not fit the fixed form.
  constexpr uint64_t kLast = 253402300799;
  std::tm parts{};
  const time_t t = static_cast<time_t>(seconds);
  char text[32];
  if (seconds > kLast || ::gmtime_r(&t, &parts) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) {
    return "@" + std::to_string(seconds);
  }
  return text;
}

}  // namespace kyp::index
