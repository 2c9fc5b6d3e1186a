#include "slot_watch.h"

#include <algorithm>
#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

#include "base/paths.h"

namespace kyp {
namespace {

// What makes or unmakes a slot. Writes to the nodes are left out: a device
// being updated writes to its node all the time.
constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// In the order of slotWatch::watches_, each folder before those inside it, so
// that one made while the others are added is seen by its parent's watch.
constexpr const char* kFolders[] = {"", "serial", "serial/by-path", "serial/by-id"};

// A tree that changes without pause must not keep one call reading for ever;
// what is left is read on the next call, which reports a change anyway.
constexpr int kMostReads = 64;

}  // namespace

slotWatch::slotWatch(std::string dev, clock now)
    : dev_(std::move(dev)), now_(std::move(now)), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  rewatch();
}

bool slotWatch::changed() {
  // Any event at all counts, an overflow of the queue and the end of a watch
  // among them, and may mean a folder came or went: the watches are set again.
  const bool told = drained();
  const bool wasWatching = watching_;
  if (told || !watching_) rewatch();
  const std::chrono::steady_clock::time_point now = now_();
  const bool due = first_ || told || !wasWatching || !watching_ || now - lastDue_ >= kSweepEvery;
  first_ = false;
  if (due) lastDue_ = now;
  return due;
}

// Whether any event was read; reads until none is left.
bool slotWatch::drained() {
  if (!fd_.valid()) return false;
  // Large enough for any event (its name is at most NAME_MAX bytes).
  alignas(inotify_event) char buffer[16 * 1024];
  bool any = false;
  for (int i = 0; i < kMostReads; ++i) {
    const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
    if (n > 0) {
      any = true;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Empty (EAGAIN), or an error that leaves nothing to trust but a scan.
      return any || (n < 0 && errno != EAGAIN);
    }
  }
  return true;
}

// Watches each folder that is there now and lets go of watches on what is
// gone or was replaced. A folder that isn't there is no failure: its parent's
// watch sees it come. Any other refusal (the limit of watches, no permission)
// leaves a folder's changes unseen: changed() is then true on every call, and
// the watches are tried again on each.
void slotWatch::rewatch() {
  if (!fd_.valid()) {
    watching_ = false;
    return;
  }
  std::array<int, 4> now{-1, -1, -1, -1};
  bool refused = false;
  for (size_t i = 0; i < now.size(); ++i) {
    const std::string folder = joinPath(dev_, kFolders[i]);
    now[i] = ::inotify_add_watch(fd_.get(), folder.c_str(), kChanges);
    if (now[i] < 0 && errno != ENOENT && errno != ENOTDIR) refused = true;
  }
  for (const int old : watches_) {
    if (old >= 0 && std::find(now.begin(), now.end(), old) == now.end()) {
      // The kernel has already dropped the watch of a folder that was removed.
      ::inotify_rm_watch(fd_.get(), old);
    }
  }
  watches_ = now;
  watching_ = !refused && now[0] >= 0;
}

}  // namespace kyp
