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

// What an interrupt undoes is kept in one table, registered by whoever opens
// or makes it and forgotten at its normal end; the signal path and
// undoAllAndEnd run the same signal-safe code over it. Registrations may come
// from several threads at once.

// A terminal that an interrupt gives back: its saved line settings are
// written back, its exclusive use is given up and fd is closed (which also
// drops a lock held on it). A later call for the same fd replaces the earlier.
// Up to 1024 at once; beyond that a terminal is not registered.
void giveBackOnInterrupt(int fd, const termios& saved);
// The normal end of a terminal, by the code an interrupt runs: forgets fd,
// writes saved back, gives up the exclusive use and closes fd.
void giveBackTerminal(int fd, const termios& saved);

// A directory that an interrupt removes with everything in it. Up to 16 at
// once; a path too long to keep is not registered.
void removeOnInterrupt(const std::string& dir);
// Forgets dir, where it is a registered directory.
void forgetDirectory(const std::string& dir);
// The normal end of a directory, by the code an interrupt runs: forgets dir
// and removes it with everything in it (16 levels deep), failures ignored.
void removeDirectoryNow(const std::string& dir);

// For a program that takes its signals itself (with signalfd) rather than
// through cleanUpOnInterrupt: gives back every registered terminal, removes
// every registered directory, and ends the process as killed by sig.
[[noreturn]] void undoAllAndEnd(int sig);

// Holds the three signals back in the calling thread while it lives, for
// steps that an interrupt must not find half done; a signal that comes
// meanwhile is acted on after. The handler may run in another thread: a
// program with threads takes its signals itself (undoAllAndEnd).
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
