#include "cleanup/interrupts.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kyp {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Deeper than anything this program makes; a tree beyond it is left in part.
constexpr int kMaxDepth = 16;

// What the undo goes over. Entries change with the lock taken, so neither the
// undo nor another thread sees half of one.
constexpr int kMaxTerminals = 1024;
constexpr int kMaxDirectories = 16;
struct terminal {
  int Fd = -1;
  termios Settings;
};
terminal terminals[kMaxTerminals];
char directories[kMaxDirectories][PATH_MAX];
std::mutex registrations;
// Taken before the table's lock by the undo, which never lets go, and by the
// steps that it must not find half done (interruptsHeld), and by the exit.
std::mutex undoGate;
// Where the first signals are told, and how many more are; -1 where a
// signal ends the process.
std::atomic<int> firstNotice{-1};
std::atomic<int> noticesLeft{0};

// What undoing a terminal is, on the signal path and at its normal end alike;
// the normal end also closes it.
void giveBack(int fd, const termios& settings) {
  (void)::tcsetattr(fd, TCSANOW, &settings);
  (void)::ioctl(fd, TIOCNXCL);
}

// Other threads may still be writing to them: closed, a descriptor could be
// reused for another file before the process ends.
void giveBackTerminals() {
  for (const terminal& t : terminals) {
    if (t.Fd >= 0) giveBack(t.Fd, t.Settings);
  }
}

bool isDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes what dirFd holds, with only calls that are safe in a signal
// handler: no readdir, no allocation. Entries are unlinked while the
// directory is read, so passes repeat until one finds nothing left to remove.
void removeContents(int dirFd, int depth) {
  for (bool removedAny = true; removedAny;) {
    removedAny = false;
    if (::lseek(dirFd, 0, SEEK_SET) != 0) return;
    alignas(dirent64) char buffer[4096];
    for (ssize_t n; (n = ::getdents64(dirFd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        if (isDotOrDotDot(entry->d_name)) continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) {
          removedAny = true;
          continue;
        }
        if (errno != EISDIR || depth == kMaxDepth) continue;
        const int sub =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        removeContents(sub, depth + 1);
        (void)::close(sub);
        if (::unlinkat(dirFd, entry->d_name, AT_REMOVEDIR) == 0) removedAny = true;
      }
    }
  }
}

// Another thread may be writing a file into it meanwhile; a few more rounds
// take what it made in between.
void removeDirectory(const char* directory) {
  if (directory[0] == '\0') return;
  for (int round = 0; round < 4; ++round) {
    const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    removeContents(fd, 0);
    (void)::close(fd);
    if (::rmdir(directory) == 0 || errno != ENOTEMPTY) return;
  }
}

// Runs in the signal thread, where the three signals are blocked: the one
// raised again waits until it is let through on its own.
[[noreturn]] void undoAllAndEnd(int sig) {
  // Never let go: the process ends here, and no registration may change meanwhile.
  undoGate.lock();
  registrations.lock();
  giveBackTerminals();
  for (const char* dir : directories) removeDirectory(dir);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  (void)::sigaction(sig, &fallback, nullptr);
  (void)::raise(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  (void)::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + sig);  // not reached: the signal's default action ends the process
}

[[noreturn]] void takeSignals(sigset_t taken) {
  for (;;) {
    int sig = 0;
    if (::sigwait(&taken, &sig) != 0) continue;
    const int notice = firstNotice.load();
    if (notice < 0 || noticesLeft.fetch_sub(1) <= 0) undoAllAndEnd(sig);
    const char told = static_cast<char>(sig);
    (void)!::write(notice, &told, 1);
  }
}

// A normal end waits for an undo under way, which then ends the process by
// its signal; past this point a signal no longer undoes anything.
void holdUndoAtExit() {
  undoGate.lock();
}

}  // namespace

void cleanUpOnInterrupt() {
  sigset_t taken;
  sigemptyset(&taken);
  for (int sig : kSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&taken, sig);
  }
  (void)::pthread_sigmask(SIG_BLOCK, &taken, nullptr);
  (void)std::atexit(holdUndoAtExit);
  std::thread(takeSignals, taken).detach();
}

int firstInterruptNotice() {
  return interruptNotices(1);
}

int interruptNotices(int count) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  noticesLeft.store(count);
  firstNotice.store(ends[1]);
  return ends[0];
}

void endByInterrupt(int sig) {
  undoAllAndEnd(sig);
}

void giveBackOnInterrupt(int fd, const termios& saved) {
  const std::lock_guard lock(registrations);
  terminal* free = nullptr;
  for (terminal& t : terminals) {
    if (t.Fd == fd || (!free && t.Fd < 0)) free = &t;
    if (t.Fd == fd) break;
  }
  if (!free) return;
  free->Settings = saved;
  free->Fd = fd;
}

void removeOnInterrupt(const std::string& dir) {
  const std::lock_guard lock(registrations);
  if (dir.size() >= PATH_MAX) return;
  for (char* entry : directories) {
    if (entry[0] != '\0') continue;
    std::memcpy(entry, dir.c_str(), dir.size() + 1);
    return;
  }
}

void giveBackTerminal(int fd, const termios& saved) {
  const std::lock_guard lock(registrations);
  for (terminal& t : terminals) {
    if (t.Fd == fd) t.Fd = -1;
  }
  giveBack(fd, saved);
  (void)::close(fd);
}

void removeDirectoryNow(const std::string& dir) {
  const std::lock_guard lock(registrations);
  for (char* entry : directories) {
    if (dir == entry) entry[0] = '\0';
  }
  removeDirectory(dir.c_str());
}

void forgetDirectory(const std::string& dir) {
  const std::lock_guard lock(registrations);
  for (char* entry : directories) {
    if (dir == entry) entry[0] = '\0';
  }
}

interruptsHeld::interruptsHeld() {
  undoGate.lock();
}

interruptsHeld::~interruptsHeld() {
  undoGate.unlock();
}

}  // namespace kyp
