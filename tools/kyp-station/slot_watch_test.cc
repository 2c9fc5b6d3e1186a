#include "slot_watch.h"

#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

// A device tree with its serial folders and a node for links to lead to.
struct tree {
  tree() {
    fs::create_directories(dir / "serial/by-path");
    fs::create_directories(dir / "serial/by-id");
    fs::create_directories(dir / "nodes");
    testing::writeFile(dir / "nodes/ttyACM0", "");
  }
  std::string operator/(const std::string& name) const { return dir / name; }
  testing::tempDir dir;
};

// A clock that stands still unless a test moves it, so that no sweep comes
// on a slow machine. It starts at the clock's epoch, as a station started
// just after the machine would see it.
struct manualClock {
  steady::time_point Now;
  slotWatch::clock reader() {
    return [this] { return Now; };
  }
};

// Whether the watch reports a change within a bound; the events of a change
// made by this thread are normally queued before its call returns.
bool reports(slotWatch& watch) {
  for (const auto limit = steady::now() + 10s; steady::now() < limit;) {
    if (watch.changed()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Whether the watch falls quiet after a change: letting go of the watch on a
// replaced folder may be told once more.
bool settles(slotWatch& watch) {
  for (int i = 0; i < 3; ++i) {
    if (!watch.changed()) return true;
  }
  return false;
}

// Every kind of change in the four watched folders is reported, and then
// nothing more until the next one.
TEST(SlotWatch, ReportsEachChangeOnce) {
  tree dev;
  manualClock clock;
  const std::string link = dev / "serial/by-path/usb-1";
  const std::string id = dev / "serial/by-id/KYP-A";
  struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"a link made in by-path", [&] { fs::create_symlink("../../nodes/ttyACM0", link); }},
      {"a link renamed in by-path", [&] { fs::rename(link, dev / "serial/by-path/usb-2"); }},
      {"a link removed from by-path", [&] { fs::remove(dev / "serial/by-path/usb-2"); }},
      {"a link made in by-id", [&] { fs::create_symlink("../../nodes/ttyACM0", id); }},
      {"a link removed from by-id", [&] { fs::remove(id); }},
      {"a node made in dev", [&] { testing::writeFile(dev / "ttyACM1", ""); }},
      {"a node's mode changed in dev",
       [&] { fs::permissions(dev / "ttyACM1", fs::perms::owner_read); }},
      {"a node removed from dev", [&] { fs::remove(dev / "ttyACM1"); }},
      {"an entry made in serial", [&] { fs::create_directory(dev / "serial/by-label"); }},
  };
  slotWatch watch(dev.dir.path(), clock.reader());
  EXPECT_TRUE(watch.changed()) << "the first call";
  EXPECT_FALSE(watch.changed()) << "nothing changed";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_TRUE(reports(watch));
    EXPECT_FALSE(watch.changed());
  }
}

// Writes to a node and changes in other folders are no reason to scan.
TEST(SlotWatch, IgnoresWritesAndOtherFolders) {
  tree dev;
  manualClock clock;
  fs::create_directories(dev / "other");
  slotWatch watch(dev.dir.path(), clock.reader());
  EXPECT_TRUE(watch.changed());
  testing::writeFile(dev / "nodes/ttyACM0", "data");
  testing::writeFile(dev / "other/x", "");
  EXPECT_FALSE(watch.changed());
}

// The serial folders may come after the watch, whole or one by one, or be
// replaced: the folder's coming is reported, and a link made in by-path
// afterwards too.
TEST(SlotWatch, FollowsFoldersThatComeLater) {
  struct {
    const char* name;
    std::function<void(const tree&)> before;  // ahead of the watch
    std::function<void(const tree&)> after;
  } cases[] = {
      {"by-path made after the start", [](const tree& dev) { fs::remove_all(dev / "serial"); },
       [](const tree& dev) {
         fs::create_directory(dev / "serial");
         fs::create_directory(dev / "serial/by-path");
       }},
      {"serial moved in whole",
       [](const tree& dev) {
         fs::remove_all(dev / "serial");
         fs::create_directories(dev / "staged/serial/by-path");
       },
       [](const tree& dev) { fs::rename(dev / "staged/serial", dev / "serial"); }},
      {"by-path removed and made again", [](const tree&) {},
       [](const tree& dev) {
         fs::remove(dev / "serial/by-path");
         fs::create_directory(dev / "serial/by-path");
       }},
      {"by-path replaced by a rename over it",
       [](const tree& dev) { fs::create_directory(dev / "serial/new"); },
       [](const tree& dev) { fs::rename(dev / "serial/new", dev / "serial/by-path"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree dev;
    manualClock clock;
    c.before(dev);
    slotWatch watch(dev.dir.path(), clock.reader());
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
    c.after(dev);
    EXPECT_TRUE(reports(watch)) << "the folder's coming";
    EXPECT_TRUE(settles(watch));
    fs::create_symlink("../../nodes/ttyACM0", dev / "serial/by-path/usb-1");
    EXPECT_TRUE(reports(watch)) << "the link in it";
  }
}

// Without any event, a scan is due again once kSweepEvery has passed since
// the last one that was due, whatever made that one due.
TEST(SlotWatch, SweepsAfterTheInterval) {
  tree dev;
  manualClock clock;
  slotWatch watch(dev.dir.path(), clock.reader());
  EXPECT_TRUE(watch.changed());
  clock.Now += slotWatch::kSweepEvery - 1ms;
  EXPECT_FALSE(watch.changed());
  clock.Now += 1ms;
  EXPECT_TRUE(watch.changed()) << "the interval has passed";
  EXPECT_FALSE(watch.changed());
  clock.Now += slotWatch::kSweepEvery / 2;
  fs::create_symlink("../../nodes/ttyACM0", dev / "serial/by-path/usb-1");
  EXPECT_TRUE(reports(watch));
  clock.Now += slotWatch::kSweepEvery - 1ms;
  EXPECT_FALSE(watch.changed()) << "the interval counts from the event's scan";
  clock.Now += 1ms;
  EXPECT_TRUE(watch.changed());
}

// Where dev itself can't be watched every call is due, until it can be.
TEST(SlotWatch, PollsWhileDevIsMissing) {
  testing::tempDir dir;
  manualClock clock;
  const std::string dev = dir / "dev";
  slotWatch watch(dev, clock.reader());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(watch.changed()) << i;
  fs::create_directories(dev + "/serial/by-path");
  EXPECT_TRUE(watch.changed()) << "dev came";
  EXPECT_FALSE(watch.changed()) << "and is watched";
  fs::create_symlink("/dev/null", dev + "/serial/by-path/usb-1");
  EXPECT_TRUE(reports(watch));
}

}  // namespace
}  // namespace kyp
