#include "slot_scan.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kyp {
namespace {

namespace fs = std::filesystem;

std::string describe(const std::vector<slotDevice>& found) {
  std::string text;
  for (const slotDevice& d : found) {
    text +=
        d.Slot + ">" + fs::path(d.Node).filename().string() + ":" + d.Identity.value_or("-") + " ";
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
    fs::create_directories(dir / "nodes");
    for (const char* node : {"ttyACM0", "ttyACM1"}) {
      testing::writeFile(dir / ("nodes/" + std::string(node)), "");
    }
    for (const auto& [link, target] : c.links) {
      fs::create_directories(fs::path(dir / link).parent_path());
      const std::string to =
          target.starts_with("NODES/") ? dir / ("nodes/" + target.substr(6)) : target;
      fs::create_symlink(to, dir / link);
    }
    EXPECT_EQ(describe(scanSlots(dir.path())), c.want);
  }
}

TEST(SlotScan, AMissingDirectoryHasNothing) {
  EXPECT_TRUE(scanSlots("/nonexistent/dev").empty());
}

}  // namespace
}  // namespace kyp
