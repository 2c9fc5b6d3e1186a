/*
 * Pins down the text that a device's log is made of: its file name, the form of a line, the
 * outcome and the head, and then the opening of real files. The inputs share one fixed start time,
 * so whole strings can be compared. The first three tests work on strings alone; the last one
 * opens logs in a temporary directory and reads one back while it is still open.
 */
#include "device_log.h"

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "base/format.h"
#include "build_config.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

using namespace std::chrono_literals;
using wall = std::chrono::system_clock;

// 2026-12-15T16:11:27.123Z
const wall::time_point kStart =
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 16h + 11min + 27s + 123ms;

// A file name is one element of a directory made of the safe bytes alone,
// and never longer than a directory entry may be.
TEST(LogFileName, NamesTheTimeTheSlotAndTheDevice) {
  // The prefix has 31 bytes, so the slot has 31 + 209 = 240. With the time, a hyphen, "-KYP1" and
  // ".log" the name would take 20 + 1 + 240 + 5 + 4 = 270 bytes, more than 255, so it has to be
  // cut.
  const std::string longSlot = "pci-0000:00:14.0-usb-0:1.1:1.0-" + std::string(209, 'x');
  struct {
    const char* name;
    std::string who;
    std::optional<std::string> identity;
    int attempt;
    // The slot of 225 bytes gives 20 + 1 + 225 + 5 + 4 = 255 and stays whole. In a cut name "~"
    // and 12 hex digits stand in place of the identity, and the attempt still follows them, or a
    // second try would get the first one's name. Unsafe bytes are replaced one for one: the two
    // bytes of "é" become "__".
    std::string file;  // a regular expression
  } cases[] = {
      {"slot and identity", "pci-0000:00:14.0-usb-0:1.1:1.0", "KYP0001", 1,
       "20261215T161127\\.123Z-pci-0000:00:14\\.0-usb-0:1\\.1:1\\.0-KYP0001\\.log"},
      {"no identity", "A1", std::nullopt, 1, "20261215T161127\\.123Z-A1-unknown\\.log"},
      {"another attempt", "A1", "KYP1", 3, "20261215T161127\\.123Z-A1-KYP1-3\\.log"},
      {"unsafe bytes", "../a b/\x1b[2J", "K\xc3\xa9+1", 1,
       "20261215T161127\\.123Z-\\.\\._a_b___2J-K__\\+1\\.log"},
      {"a name of 255 bytes kept whole", std::string(225, 'x'), "KYP1", 1,
       "20261215T161127\\.123Z-x{225}-KYP1\\.log"},
      {"a slot of 240 bytes", longSlot, "KYP1", 1,
       "20261215T161127\\.123Z-pci-0000:00:14\\.0-usb-0:1\\.1:1\\.0-x+~[0-9a-f]{12}\\.log"},
      {"a long one's next attempt", longSlot, "KYP1", 2,
       "20261215T161127\\.123Z-pci-0000:00:14\\.0-usb-0:1\\.1:1\\.0-x+~[0-9a-f]{12}-2\\.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = logFileName(kStart, c.who, c.identity, c.attempt);
    EXPECT_TRUE(std::regex_match(file, std::regex(c.file))) << file;
    EXPECT_LE(file.size(), 255u);
  }
  // Cut to the same length, two long slots still get names of their own.
  const std::string shortened = logFileName(kStart, longSlot, "KYP1");
  EXPECT_EQ(shortened.size(), 255u);
  // The added "y" lies beyond the cut, so only the 12 digits can tell the names apart: they must
  // depend on the whole slot.
  EXPECT_NE(shortened, logFileName(kStart, longSlot + "y", "KYP1"));
  // The identity no longer shows in a cut name, so the digits must depend on it as well.
  EXPECT_NE(shortened, logFileName(kStart, longSlot, "KYP2"));
}

TEST(LogLines, TimeFirstAndOutcomeLast) {
  // One space separates the time from the text, and the text's own two are kept, which makes
  // three.
  EXPECT_EQ(logLine(kStart, "  40%"), "2026-12-15T16:11:27.123Z   40%\n");

  // Sets both texts whatever the kind is, so the cases show which of them outcomeLine picks for
  // which kind.
  const auto outcome = [](eventKind kind, std::string error, std::string reason = "") {
    stationEvent e = makeEvent(kind, "firmware");
    e.Error = std::move(error);
    e.Reason = std::move(reason);
    return outcomeLine(e);
  };
  struct {
    const char* name;
    std::string line;
    // An error that begins with "aborted" stands without the "failed: " prefix, though its event
    // is a failed one too. Kinds that don't settle an update, such as accepted, give an empty
    // text.
    std::string want;
  } cases[] = {
      {"done", outcome(eventKind::done, ""), "done"},
      {"failed", outcome(eventKind::failed, "device: flash full"), "failed: device: flash full"},
      {"failed with an outside text", outcome(eventKind::failed, "another device (K\x1b[2J)"),
       "failed: another device (K\\x1b[2J)"},
      {"aborted", outcome(eventKind::failed, "aborted during firmware at 40%"),
       "aborted during firmware at 40%"},
      {"skipped", outcome(eventKind::skipped, "", "updated at 2026-12-15T16:11:27.123Z on a"),
       "skipped: updated at 2026-12-15T16:11:27.123Z on a"},
      {"no outcome", outcome(eventKind::accepted, ""), ""},
      {"a warning", outcome(eventKind::warning, ""), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.line, c.want);
  }
}

// The head says which station on which host updated which device on which
// slot, and which bytes it was to get; a label is named where there is one.
TEST(LogHead, NamesStationDeviceAndBundles) {
  // The host and one file name carry control bytes. They must come out as visible escapes, or a
  // line end in a name would start a head line of its own.
  logHead head{"bench\x1b]0;x\x07",
               "usb-0:1.2",
               "",
               std::nullopt,
               "/dev/ttyACM0",
               {{"hazard database", "kyp-db-1.kydb", "local file", 20000, std::string(64, 'a')},
                {"firmware", "kyp-fw-\n.bin", "2026-12-01", 9000, "unknown"}}};
  const std::vector<std::string> want = {
      format("station kyp-station %s", kVersion),
      "host bench\\x1b]0;x\\a",
      "slot usb-0:1.2",
      "device unknown",
      "node /dev/ttyACM0",
      "bundle hazard database: kyp-db-1.kydb (local file), 20000 bytes, sha256 " +
          std::string(64, 'a'),
      "bundle firmware: kyp-fw-\\n.bin (2026-12-01), 9000 bytes, sha256 unknown",
  };
  EXPECT_EQ(headLines(head), want);
  // The label goes in ahead of the device, which moves from index 3 to index 4.
  head.Label = "A1";
  head.Identity = "KYP1";
  const std::vector<std::string> labelled = headLines(head);
  // Indexing a vector past its end is undefined, so too short a head has to end the test here.
  ASSERT_GE(labelled.size(), 5u);
  EXPECT_EQ(labelled[3], "label A1");
  EXPECT_EQ(labelled[4], "device KYP1");
}

// Two logs never share a file, even where their names would be the same;
// a log that can't be made says where.
TEST(DeviceLog, OpensAFileOfItsOwn) {
  testing::tempDir dir;
  const logHead head{"bench", "usb-0:1.2", "", "KYP1", "/dev/ttyACM0", {}};
  result<deviceLog> first = deviceLog::open(dir.path(), head, kStart);
  // The same directory, head and start lead to the same name, so this log must move on to the
  // second attempt's name, "-2.log".
  result<deviceLog> second = deviceLog::open(dir.path(), head, kStart);
  ASSERT_TRUE(first.ok()) << first.err().text();
  ASSERT_TRUE(second.ok()) << second.err().text();
  EXPECT_FALSE(first.value().line("done"));
  const std::string name = dir / "20261215T161127.123Z-usb-0:1.2-KYP1";
  // The first log is still open, so its lines must reach the file without waiting for a close.
  const std::string text = testing::slurp(name + ".log");
  EXPECT_TRUE(text.starts_with("2026-12-15T16:11:27.123Z station kyp-station ")) << text;
  // The test passes no time to line, so only the form is checked: 23 characters from the year to
  // the milliseconds, then "Z".
  EXPECT_TRUE(std::regex_search(text, std::regex("\n[0-9T:.-]{23}Z done\n$"))) << text;
  EXPECT_TRUE(std::filesystem::exists(name + "-2.log"));

  // A regular file in the directory's place makes the open fail for root too, which missing
  // permissions would not.
  testing::writeFile(dir / "file", "x");
  result<deviceLog> refused = deviceLog::open(dir / "file", head, kStart);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.err().text(),
            "open " + dir / "file/20261215T161127.123Z-usb-0:1.2-KYP1.log: not a directory");

  result<deviceLog> none = deviceLog::open("", head, kStart);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().line("done"));
}

}  // namespace
}  // namespace kyp
