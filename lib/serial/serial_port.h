#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include <termios.h>

#include "base/error.h"
#include "base/unique_fd.h"
#include "serial/byte_input.h"
#include "serial/port_calls.h"

namespace kyp {

// A terminal device opened as a raw serial line at 115200 baud, 8 data bits,
// no parity, one stop bit, no flow control, and held for exclusive use: the
// terminal's exclusive flag for ordinary processes and an exclusive advisory
// lock for those that pass over the flag. The line settings found at the open
// are put back when the port is closed, also by an interrupt. The port is
// closed when the record goes away; it can be moved, not copied.
class serialPort final : public byteInput {
 public:
  // Opens and configures the device node at path. On failure nothing stays
  // open and the error is "Serial port busy", "Permission denied", the
  // system's description, or "Invalid serial port: <what failed>: <reason>".
  static result<serialPort> open(const std::string& path, portCalls& calls = systemPortCalls());

  serialPort(serialPort&& other) noexcept = default;
  serialPort& operator=(serialPort&& other) noexcept;
  ~serialPort() override { close(); }

  // Drop one modem-control line, reading the others back from the device first.
  error clearDtr();
  error clearRts();

  // How long a read waits for input; with no limit set, it waits until input comes.
  void setReadTimeout(std::chrono::nanoseconds limit) { readTimeout_ = limit; }

  // Waits at most the read time limit for input. Nothing in time gives 0 bytes
  // and no error; a hung-up device or a closed port gives "Port has been closed";
  // a failed wait or read gives the system's description.
  readResult read(std::span<char> buffer) override;

  // Blocks until the device has taken all of bytes, or fails with the system's description.
  error write(std::string_view bytes);

  // Puts the line settings back, gives up the exclusive use and closes the
  // device. Harmless when already closed.
  void close();

 private:
  enum class waitOutcome { gotBytes, timedOut, hungUp, failed };
  struct waitStep {
    waitOutcome Outcome;
    size_t Count = 0;
    int Errnum = 0;
  };

  serialPort(unique_fd device, const termios& saved, portCalls& calls);
  waitStep waitAndRead(std::span<char> buffer, int pollTimeout);
  error clearModemLine(int line);

  unique_fd device_;
  termios saved_;  // the line settings before the open
  portCalls* calls_;
  std::chrono::nanoseconds readTimeout_{0};
};

}  // namespace kyp
