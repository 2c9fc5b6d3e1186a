#include "cleanup/interrupts.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kyp {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Deeper than anything this program makes; a tree beyond it is left in part.
constexpr int kMaxDepth = 16;

// What the handler undoes. Entries change with the signals held back and the
// lock taken, so neither the handler nor another thread sees half of one.
constexpr int kMaxTerminals = 1024;
constexpr int kMaxDirectories = 16;
struct terminal {
  int Fd = -1;
  termios Settings;
};
terminal terminals[kMaxTerminals];
char directories[kMaxDirectories][PATH_MAX];
std::mutex registrations;

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

// What undoing a terminal is, on the signal path and at its normal end alike.
void giveBack(int fd, const termios& settings) {
  (void)::tcsetattr(fd, TCSANOW, &settings);
  (void)::ioctl(fd, TIOCNXCL);
  (void)::close(fd);
}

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

void removeDirectory(const char* directory) {
  if (directory[0] == '\0') return;
  const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  removeContents(fd, 0);
  (void)::close(fd);
  (void)::rmdir(directory);
}

// With all three signals held back, so no second one breaks in.
[[noreturn]] void undoAndEnd(int sig) {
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

// Runs with all three signals held back (sa_mask).
void onInterrupt(int sig) {
  undoAndEnd(sig);
}

}  // namespace

void cleanUpOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  action.sa_mask = interruptSignals();
  for (int sig : kSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    (void)::sigaction(sig, &action, nullptr);
  }
}

void giveBackOnInterrupt(int fd, const termios& saved) {
  const interruptsHeld held;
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
  const interruptsHeld held;
  const std::lock_guard lock(registrations);
  if (dir.size() >= PATH_MAX) return;
  for (char* entry : directories) {
    if (entry[0] != '\0') continue;
    std::memcpy(entry, dir.c_str(), dir.size() + 1);
    return;
  }
}

void giveBackTerminal(int fd, const termios& saved) {
  const interruptsHeld held;
  const std::lock_guard lock(registrations);
  for (terminal& t : terminals) {
    if (t.Fd == fd) t.Fd = -1;
  }
  giveBack(fd, saved);
}

void removeDirectoryNow(const std::string& dir) {
  const interruptsHeld held;
  const std::lock_guard lock(registrations);
  for (char* entry : directories) {
    if (dir == entry) entry[0] = '\0';
  }
  removeDirectory(dir.c_str());
}

void forgetDirectory(const std::string& dir) {
  const interruptsHeld held;
  const std::lock_guard lock(registrations);
  for (char* entry : directories) {
    if (dir == entry) entry[0] = '\0';
  }
}

void undoAllAndEnd(int sig) {
  const interruptsHeld held;
  // Never let go: the process ends here, and no registration may change meanwhile.
  registrations.lock();
  undoAndEnd(sig);
}

interruptsHeld::interruptsHeld() {
  const sigset_t set = interruptSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

interruptsHeld::~interruptsHeld() {
  ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace kyp
