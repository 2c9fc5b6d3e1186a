/*
 * Asks the kernel for a terminal's size, and turns SIGWINCH into a flag that a caller polls and
 * clears.
 */
#include "terminal_size.h"

#include <atomic>
#include <csignal>

#include <sys/ioctl.h>

namespace kyp {
namespace {

std::atomic<bool> resizedFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

void onResize(int) {
  resizedFlag.store(true, std::memory_order_relaxed);
}

}  // namespace

terminalSize terminalSizeOf(int fd) {
  winsize size{};
  // One zero is enough to count as never set.
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}

void watchResizes() {
  static const bool watching = [] {
    struct sigaction action {};
    action.sa_handler = onResize;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGWINCH, &action, nullptr) == 0;
  }();
  (void)watching;
}

bool resized() {
  // Read and cleared in one step, so a signal arriving in between isn't lost.
  return resizedFlag.exchange(false, std::memory_order_relaxed);
}

}  // namespace kyp
