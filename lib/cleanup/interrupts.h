#pragma once

#include <string>

#include <termios.h>

namespace kyp {

// On SIGINT, SIGTERM or SIGHUP the process gives back the terminals and removes
// the directories registered below, and then ends as killed by that same
// signal, so that its parent sees the signal. A signal that was ignored when
// the process started (as under nohup) stays ignored.
//
// Call once, at start, before any other thread: the signals are blocked in
// the calling thread, and so in every thread started after, and taken by one
// thread of their own, which runs the undo under the table's lock while the
// other threads carry on. A normal exit and the undo exclude each other.
void cleanUpOnInterrupt();

// For a program that stops gently on the first signal: from this call on the
// first SIGINT, SIGTERM or SIGHUP only makes the returned descriptor readable
// (it then holds one byte); a later one is undone and ends the process as
// above. Call once; -1 where no descriptor can be had.
int firstInterruptNotice();

// The same for a program that also closes its books on the second signal:
// each of the first count signals only writes one byte, the signal's
// number, to the returned descriptor; a later one is undone and ends the
// process as above. The program ends itself by endByInterrupt.
int interruptNotices(int count);

// Undoes what the table holds and ends the process as killed by sig, as the
// signal path does.
[[noreturn]] void endByInterrupt(int sig);

// What an interrupt undoes is kept in one table, registered by whoever opens
// or makes it and forgotten at its normal end; the signal path and
// undoAllAndEnd run the same signal-safe code over it. Registrations may come
// from several threads at once.

// A terminal that an interrupt gives back: its saved line settings are
// written back and its exclusive use is given up. fd stays open, as another
// thread may still be writing to it; the process's end closes it (which also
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

// Holds back the undo of an interrupt while it lives, for steps that it must
// not find half done (a directory made but not yet registered, a terminal's
// settings being changed); a signal that comes meanwhile is acted on after.
// Not to be nested, nor to end the process within.
class interruptsHeld {
 public:
  interruptsHeld();
  ~interruptsHeld();
  interruptsHeld(const interruptsHeld&) = delete;
  interruptsHeld& operator=(const interruptsHeld&) = delete;
};

}  // namespace kyp
