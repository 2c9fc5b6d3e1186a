#include "base/console.h"
#include "event_json.h"
#include "station_view.h"

namespace kyp {
namespace {

class json final : public stationView {
 public:
  // The stop is also told on standard error, where the operator reads it.
  void show(const stationEvent& event) override {
    writeOut(eventJson(event));
    if (event.Event == eventKind::stopping) writeErr(stoppingLine(event.Devices) + "\n");
  }
  void summary(const runSummary& s) override {
    writeOut(summaryJson(s, std::chrono::system_clock::now()));
  }
};

}  // namespace

std::unique_ptr<stationView> jsonView() {
  return std::make_unique<json>();
}

}  // namespace kyp
