#include "serial/find_port.h"

#include <string_view>

#include "base/paths.h"

namespace kyp {
namespace {

// USB serial adapters: the first in the listing's order is the device.
constexpr std::string_view kDevicePrefixes[] = {"ttyUSB", "ttyACM", "cu.usbserial", "cu.SLAB",
                                                "cu.wchusbserial"};

bool isDeviceName(std::string_view name) {
  for (std::string_view prefix : kDevicePrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

std::string choosePort(const std::vector<std::string>& ports) {
  // A COM port is taken only where it is the only one: with several there is no telling.
  std::vector<std::string> comPorts;
  for (const std::string& port : ports) {
    const std::string name = baseName(port);
    if (isDeviceName(name)) return port;
    if (name.starts_with("COM")) comPorts.push_back(port);
  }
  return comPorts.size() == 1 ? comPorts.front() : "";
}

std::string findPort() {
  result<std::vector<std::string>> ports = listSerialPorts("/dev");
  if (!ports.ok()) return "";
  return choosePort(ports.value());
}

}  // namespace kyp
