#include "slot_scan.h"

#include <filesystem>
#include <map>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "serial/testing/pty_pair.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

namespace fs = std::filesystem;

// A tree's nodes/ttyACM0 and nodes/ttyACM1: links to the terminal sides of
// two pseudo-terminals, the serial nodes that the scan resolves them to.
class nodes {
 public:
  explicit nodes(const testing::tempDir& dir) {
    fs::create_directories(dir / "nodes");
    fs::create_symlink(acm0_.path(), dir / "nodes/ttyACM0");
    fs::create_symlink(acm1_.path(), dir / "nodes/ttyACM1");
  }
  // The node's name in the tree, for the terminal side it resolves to.
  std::string nameOf(const std::string& resolved) const {
    if (resolved == fs::canonical(acm0_.path())) return "ttyACM0";
    if (resolved == fs::canonical(acm1_.path())) return "ttyACM1";
    return resolved;
  }

 private:
  testing::ptyPair acm0_, acm1_;
};

std::string describe(const std::vector<slotDevice>& found, const nodes& n) {
  std::string text;
  for (const slotDevice& d : found) {
    text += d.Slot + ">" + n.nameOf(d.Node) + ":" + d.Identity.value_or("-") + " ";
  }
  return text;
}

// Slots come from by-path links whose node exists, identities from the by-id
// link to the same node (also through a relative link); where by-path has no
// entry at all, the USB serial nodes of the directory itself are the slots,
// each a family's name with a number.
TEST(SlotScan, SlotsAndIdentities) {
  struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, target
    std::string want;
  } cases[] = {
      {"by-path with identities",
       {{"serial/by-path/usb-1", "../../nodes/ttyACM0"},
        {"serial/by-path/usb-2", "NODES/ttyACM1"},
        {"serial/by-id/KYP-A", "../../nodes/ttyACM0"}},
       "usb-1>ttyACM0:KYP-A usb-2>ttyACM1:- "},
      {"two by-id names for one node: the first in byte order",
       {{"serial/by-path/usb-1", "../../nodes/ttyACM0"},
        {"serial/by-id/KYP-B", "../../nodes/ttyACM0"},
        {"serial/by-id/KYP-A", "NODES/ttyACM0"},
        {"serial/by-id/KYP-C", "../../nodes/ttyACM0"}},
       "usb-1>ttyACM0:KYP-A "},
      {"a dangling link is no device, and keeps the fallback away",
       {{"serial/by-path/usb-1", "../../nodes/gone"}, {"ttyACM0", "nodes/ttyACM0"}},
       ""},
      {"no by-path: the USB serial nodes",
       {{"ttyACM0", "nodes/ttyACM0"},
        {"ttyUSB1", "nodes/ttyACM1"},
        {"ttyS0", "nodes/ttyACM0"},
        {"ttyACM", "nodes/ttyACM0"},
        {"ttyUSBfoo", "nodes/ttyACM0"},
        {"serial/by-id/KYP-B", "../../nodes/ttyACM1"}},
       "ttyACM0>ttyACM0:- ttyUSB1>ttyACM1:KYP-B "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::tempDir dir;
    const nodes n(dir);
    for (const auto& [link, target] : c.links) {
      fs::create_directories(fs::path(dir / link).parent_path());
      const std::string to =
          target.starts_with("NODES/") ? dir / ("nodes/" + target.substr(6)) : target;
      fs::create_symlink(to, dir / link);
    }
    EXPECT_EQ(describe(scanSlots(dir.path()), n), c.want);
  }
}

// Only what leads to a serial node is a slot or an identity: each other
// entry of by-path is passed over with a line that says what it is, a link
// that leads nowhere without one. A memory device such as /dev/null is a
// character device, and no serial node either.
TEST(SlotScan, EntriesThatAreNoSerialDevicesArePassedOver) {
  testing::tempDir dir;
  const nodes n(dir);
  const fs::path byPath = dir / "serial/by-path";
  fs::create_directories(byPath / "usb-folder");
  fs::create_directories(dir / "serial/by-id");
  fs::create_directories(dir / "elsewhere");
  testing::writeFile(byPath / "usb-file", "");
  testing::writeFile(dir / "elsewhere/file", "");
  ASSERT_EQ(::mkfifo((byPath / "usb-fifo").c_str(), 0600), 0);
  const unique_fd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir / "elsewhere/socket";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::pair<const char*, std::string> links[] = {
      {"usb-1", dir / "nodes/ttyACM0"},
      {"usb-null", "/dev/null"},
      {"usb-zero", "/dev/zero"},
      {"usb-full", "/dev/full"},
      {"usb-to-folder", dir / "elsewhere"},
      {"usb-to-file", dir / "elsewhere/file"},
      {"usb-to-socket", socketPath},
      {"usb-dangling", dir / "elsewhere/gone"},
  };
  for (const auto& [name, target] : links) fs::create_symlink(target, byPath / name);
  fs::create_symlink("/dev/null", dir / "serial/by-id/KYP-0");
  fs::create_symlink(dir / "nodes/ttyACM0", dir / "serial/by-id/KYP-1");

  std::vector<std::string> passedOver;
  EXPECT_EQ(describe(scanSlots(dir.path(), &passedOver), n), "usb-1>ttyACM0:KYP-1 ");
  const std::string real = fs::canonical(dir.path());
  EXPECT_EQ(
      passedOver,
      (std::vector<std::string>{
          "serial/by-path/usb-fifo is no serial device: passed over",
          "serial/by-path/usb-file is no serial device: passed over",
          "serial/by-path/usb-folder is no serial device: passed over",
          "serial/by-path/usb-full leads to /dev/full, which is no serial device: passed over",
          "serial/by-path/usb-null leads to /dev/null, which is no serial device: passed over",
          "serial/by-path/usb-to-file leads to " + real +
              "/elsewhere/file, which is no serial device: passed over",
          "serial/by-path/usb-to-folder leads to " + real +
              "/elsewhere, which is no serial device: passed over",
          "serial/by-path/usb-to-socket leads to " + real +
              "/elsewhere/socket, which is no serial device: passed over",
          "serial/by-path/usb-zero leads to /dev/zero, which is no serial device: passed over",
      }));

  // Without by-path, a file named as a USB serial node is none either.
  testing::tempDir bare;
  testing::writeFile(bare / "ttyACM0", "");
  fs::create_symlink("/dev/null", bare / "ttyUSB0");
  EXPECT_TRUE(scanSlots(bare.path()).empty());
}

TEST(SlotScan, AMissingDirectoryHasNothing) {
  EXPECT_TRUE(scanSlots("/nonexistent/dev").empty());
}

// The device families a KYP shows up as, and the character devices beside
// them that a link may lead to; a block device is none whatever its number.
TEST(SlotScan, OnlySerialFamiliesAreDevices) {
  struct {
    const char* name;
    mode_t mode;
    dev_t device;
    bool serial;
  } cases[] = {
      {"ttyACM0", S_IFCHR, makedev(166, 0), true},
      {"ttyUSB3", S_IFCHR, makedev(188, 3), true},
      {"a pseudo-terminal", S_IFCHR, makedev(136, 7), true},
      {"the last pseudo-terminal major", S_IFCHR, makedev(143, 0), true},
      {"the pseudo-terminal master", S_IFCHR, makedev(5, 2), false},
      {"past the pseudo-terminals", S_IFCHR, makedev(144, 0), false},
      {"/dev/null", S_IFCHR, makedev(1, 3), false},
      {"/dev/tty", S_IFCHR, makedev(5, 0), false},
      {"a virtual terminal", S_IFCHR, makedev(4, 1), false},
      {"ttyUSB's numbers on a block device", S_IFBLK, makedev(188, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(serialNode(c.mode, c.device), c.serial);
  }
}

}  // namespace
}  // namespace kyp
