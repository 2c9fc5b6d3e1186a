/*
 * Opens a terminal just long enough to read its termios, then joins the four flag words and the
 * raw control characters into one string.
 */
#include "support/line_settings.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kyp::testing {

std::string lineSettings(const std::string& path) {
  // O_NOCTTY keeps the terminal from becoming this process's controlling one, and O_NONBLOCK keeps
  // the open from waiting for a carrier.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios tio{};
  const bool got = fd >= 0 && ::tcgetattr(fd, &tio) == 0;
  if (fd >= 0) ::close(fd);
  if (!got) return "unreadable";
  return std::to_string(tio.c_iflag) + " " + std::to_string(tio.c_oflag) + " " +
         std::to_string(tio.c_cflag) + " " + std::to_string(tio.c_lflag) + " " +
         std::string(reinterpret_cast<const char*>(tio.c_cc), NCCS);
}

}  // namespace kyp::testing
