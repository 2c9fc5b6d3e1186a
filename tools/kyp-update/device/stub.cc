// Placeholder until the device layer lands.
#include "device/find_port.h"
#include "device/upload.h"
namespace kyp {
error send(const std::string&, const std::string&) {
  return error("not built yet");
}
std::string findPort() {
  return "";
}
}  // namespace kyp
