#pragma once

namespace kyp {

// The system calls of the port layer whose effect a pseudo-terminal can't
// show: the flags a device node is opened with, and the modem-control lines.
// The program makes them; tests record them.
class portCalls {
 public:
  virtual ~portCalls() = default;
  // open(2): a descriptor, or -1 with errno set.
  virtual int open(const char* path, int flags) = 0;
  // The modem-control bits (TIOCMGET, TIOCMSET): 0, or -1 with errno set.
  virtual int getModemBits(int fd, int& bits) = 0;
  virtual int setModemBits(int fd, int bits) = 0;
};

// The calls themselves.
portCalls& systemPortCalls();

}  // namespace kyp
