#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace kyp::testing {

// A pseudo-terminal for tests: the code under test opens the terminal end by
// its path as a serial port, and the test plays the device on the other end.
class ptyPair {
 public:
  ptyPair();  // ends the test program where no pseudo-terminal can be had

  const std::string& path() const { return path_; }
  int device() const { return device_.get(); }
  // The terminal end, held open by the test from the start, so that the line
  // settings can be read back whatever the code under test does to its own
  // descriptor.
  int terminal() const { return terminal_.get(); }

  void send(std::string_view bytes);
  // Reads until want bytes have come, the other end has closed, or the time
  // limit has passed; gives what came.
  std::string receive(size_t want, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Reads until text has come (and gives all up to and including it), or as receive.
  std::string receiveUntil(std::string_view text,
                           std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Hangs up: the terminal end then reads end of input and fails to write.
  void hangUp() { device_.reset(); }

 private:
  unique_fd device_;
  std::string path_;
  unique_fd terminal_;
  std::string pending_;
};

}  // namespace kyp::testing
