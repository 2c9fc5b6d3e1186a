#pragma once

#include "device.h"
#include "event_log.h"
#include "pty.h"
#include "sim_options.h"

namespace kyp::sim {

// Runs the device on the pseudo-terminal until SIGTERM, SIGINT or SIGHUP
// arrives (these must be blocked in the caller) or the device is unplugged.
// Opens and closes of the device side by the host are logged as "open" and
// "close". With a baud rate the host's bytes reach the device no faster than
// the line would carry them, and the simulator reads no further ahead, so the
// host's writes block as they would on a real line.
void serve(pty& port, device& dev, const simOptions& options, eventLog& log);

}  // namespace kyp::sim
