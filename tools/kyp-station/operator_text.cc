/*
 * Turns the error of a failed event into words for the operator by comparing it with known
 * wordings. Fixed texts are matched whole, and those that carry details by how they begin, so an
 * error reworded at its source falls through to the last return.
 */
#include "operator_text.h"

#include "base/format.h"

namespace kyp {
namespace {

constexpr const char* kRetry = "plug it in again to retry";

bool unplugged(const std::string& error) {
  return error == "Port has been closed" || error == "input/output error";
}

// A negative percent stands for none known: -1 gives "during firmware", while 0 gives "during
// firmware at 0%".
std::string during(const stationEvent& e) {
  if (e.Percent < 0) return format("during %s", e.Kind);
  return format("during %s at %d%%", e.Kind, e.Percent);
}

}  // namespace

std::string operatorText(const stationEvent& e) {
  const std::string& error = e.Error;
  if (error == "timed out waiting for #KYPRDY") return "not answering (no #KYPRDY after 4 tries)";
  if (error == "timed out waiting for #KYPOK") {
    return format("no acceptance of the %s (no #KYPOK): %s", e.Kind, kRetry);
  }
  if (unplugged(error)) return format("unplugged %s: %s", during(e), kRetry);
  if (error == "not answering in time") return format("not answering in time: %s", kRetry);
  if (error.starts_with("did not come back")) {
    return format("%s: plug it in again to finish its update", error);
  }
  if (error.starts_with("devices on this slot take longer than -restart-wait")) {
    return format(
        "%s: run the station with a longer -restart-wait; this slot waits until the "
        "device is unplugged and plugged in again",
        error);
  }
  if (error.starts_with("device: ")) {
    // 8 is the length of "device: ", which leaves the device's own words.
    return format("refused the %s: %s", e.Kind, error.substr(8));
  }
  return error;
}

}  // namespace kyp
