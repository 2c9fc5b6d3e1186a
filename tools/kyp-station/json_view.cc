#include "base/console.h"
#include "event_json.h"
#include "station_view.h"

namespace kyp {
namespace {

class json final : public stationView {
 public:
  void show(const stationEvent& event) override { writeOut(eventJson(event)); }
  void summary(const runSummary& s) override {
    writeOut(summaryJson(s, std::chrono::system_clock::now()));
  }
};

}  // namespace

std::unique_ptr<stationView> jsonView() {
  return std::make_unique<json>();
}

}  // namespace kyp
