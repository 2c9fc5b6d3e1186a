#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "serial/monotonic_clock.h"
#include "serial/port_calls.h"

namespace kyp {

// What send reports while it works. The console's observer prints the lines
// that kyp-update shows; a program that draws its own view passes another.
class uploadObserver {
 public:
  virtual ~uploadObserver() = default;
  // After the pause, before the handshake: the bundle's file name (as it
  // stands in the path, not escaped) and its size in bytes.
  virtual void sending(std::string_view name, int64_t size) = 0;
  // After each chunk that the port took: the bytes sent so far of size.
  virtual void progress(int64_t sent, int64_t size) = 0;
  // After the last chunk (at once for an empty bundle).
  virtual void dataSent() = 0;
  // The device's note on its acceptance, as it came from the device.
  virtual void accepted(std::string_view note) = 0;
};

// Prints "  sending <name> (<KB> KB)…", "\r  <percent>%" after each chunk, a
// line end after the data and "  device accepted (<note>); restarting" on
// standard output, texts from outside escaped.
uploadObserver& consoleUploadObserver();

// The same texts, handed to write in place of standard output.
std::unique_ptr<uploadObserver> textUploadObserver(std::function<void(std::string_view)> write);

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

// The same, reporting to observer in place of the console. With a budget,
// no read is begun once that much time has passed since the start, and the
// error is then "not answering in time": a device that sends without end
// can't hold the port longer.
error send(const std::string& portPath, const std::string& bundlePath, uploadObserver& observer,
           monotonicClock& clock = steadyClock(), portCalls& calls = systemPortCalls(),
           std::chrono::nanoseconds budget = std::chrono::nanoseconds::max());

// The same for a bundle already read: data goes to the device as it stands,
// and name is what the observer is told. A caller that checked the bytes
// against a digest sends exactly what it checked, whatever becomes of the
// file meanwhile.
error sendBytes(const std::string& portPath, std::string_view name, std::string_view data,
                uploadObserver& observer, monotonicClock& clock = steadyClock(),
                portCalls& calls = systemPortCalls(),
                std::chrono::nanoseconds budget = std::chrono::nanoseconds::max());

}  // namespace kyp
