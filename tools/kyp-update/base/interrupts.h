#pragma once

#include <csignal>
#include <string>

#include <termios.h>

namespace kyp {

// On SIGINT, SIGTERM or SIGHUP the process gives back the terminal and removes
// the directory registered below, and then ends as killed by that same signal,
// so that its parent sees the signal. A signal that was ignored when the
// process started (as under nohup) stays ignored. Call once, at start.
void cleanUpOnInterrupt();

// The terminal that an interrupt gives back: its saved line settings are
// written back, its exclusive use is given up and fd is closed (which also
// drops a lock held on it). One at a time; a later call replaces the earlier.
void giveBackOnInterrupt(int fd, const termios& saved);
// Forgets fd, where it is the registered terminal.
void forgetTerminal(int fd);

// The directory that an interrupt removes with everything in it. One at a
// time; a path too long to keep is not registered.
void removeOnInterrupt(const std::string& dir);
// Forgets dir, where it is the registered directory.
void forgetDirectory(const std::string& dir);

// Holds the three signals back while it lives, for steps that an interrupt
// must not find half done; a signal that comes meanwhile is acted on after.
class interruptsHeld {
 public:
  interruptsHeld();
  ~interruptsHeld();
  interruptsHeld(const interruptsHeld&) = delete;
  interruptsHeld& operator=(const interruptsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace kyp
