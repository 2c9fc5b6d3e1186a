#include "update_run.h"

#include "base/console.h"

namespace kyp {

void updateRun(const std::string&, const std::string&) {
  fatalf("not built yet");
}

}  // namespace kyp
