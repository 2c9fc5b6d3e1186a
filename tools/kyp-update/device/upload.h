#pragma once

#include <string>

#include "base/error.h"
#include "device/monotonic_clock.h"
#include "device/port_calls.h"

namespace kyp {

// Brings one bundle file onto the device: reads the bundle, opens the port,
// runs the handshake, streams the data and waits for the acceptance, printing
// its progress lines on standard output. No error once the device has accepted
// the bundle and begun to restart; else one line of text for the user. The
// port is closed on every way out.
error send(const std::string& portPath, const std::string& bundlePath);

// The same, with the pause and the waits measured on clock, and the port's
// calls that tests record made through calls.
error send(const std::string& portPath, const std::string& bundlePath, monotonicClock& clock,
           portCalls& calls = systemPortCalls());

}  // namespace kyp
