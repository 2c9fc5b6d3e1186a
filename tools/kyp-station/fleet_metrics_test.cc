#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fleet_metrics.h"
#include "record_keeper.h"
#include "support/null_device.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

// Every metric with its HELP and TYPE, its counts where they belong, and a
// version that can't break its label.
TEST(FleetMetrics, Text) {
  const fleetCounts counts{.Done = 12,
                           .Failed = 1,
                           .Skipped = 2,
                           .Stopped = 4,
                           .Active = 3,
                           .BytesSent = 1234567,
                           .LastDone = 1765815087};
  EXPECT_EQ(metricsText(counts, "1.4.0"),
            "# HELP kyp_station_devices_total Device updates ended, by their result.\n"
            "# TYPE kyp_station_devices_total counter\n"
            "kyp_station_devices_total{result=\"done\"} 12\n"
            "kyp_station_devices_total{result=\"failed\"} 1\n"
            "kyp_station_devices_total{result=\"skipped\"} 2\n"
            "kyp_station_devices_total{result=\"stopped\"} 4\n"
            "# HELP kyp_station_devices_active Device updates begun and not yet ended.\n"
            "# TYPE kyp_station_devices_active gauge\n"
            "kyp_station_devices_active 3\n"
            "# HELP kyp_station_bytes_sent_total Bytes of the bundles that devices accepted.\n"
            "# TYPE kyp_station_bytes_sent_total counter\n"
            "kyp_station_bytes_sent_total 1234567\n"
            "# HELP kyp_station_last_done_timestamp_seconds When the last device update ended "
            "done, 0 before the first.\n"
            "# TYPE kyp_station_last_done_timestamp_seconds gauge\n"
            "kyp_station_last_done_timestamp_seconds 1765815087\n"
            "# HELP kyp_station_info The station's version.\n"
            "# TYPE kyp_station_info gauge\n"
            "kyp_station_info{version=\"1.4.0\"} 1\n");
  struct {
    const char* name;
    const char* value;
    const char* want;
  } cases[] = {
      {"plain", "1.4.0", "1.4.0"},
      {"quote", "1\"} 9", "1\\\"} 9"},
      {"backslash and line end", "a\\b\nc", "a\\\\b\\nc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(metricsLabelValue(c.value), c.want);
  }
}

// The file is replaced whole, and no temporary file is left beside it;
// where it can't be, the error names the step and the file.
TEST(FleetMetrics, ReplacesTheFileWhole) {
  testing::tempDir dir;
  testing::writeFile(dir / "station.prom", "old contents, longer than the new\n");
  EXPECT_FALSE(replaceFile(dir / "station.prom", "new\n"));
  EXPECT_EQ(testing::slurp(dir / "station.prom"), "new\n");
  EXPECT_FALSE(std::ifstream(dir / "station.prom.tmp").good());
  const error err = replaceFile(dir / "gone/station.prom", "x");
  EXPECT_EQ(err.text(), "open " + dir / "gone/station.prom.tmp" + ": no such file or directory");
  ASSERT_EQ(::mkdir((dir / "taken.prom").c_str(), 0755), 0);
  const error renamed = replaceFile(dir / "taken.prom", "x");
  EXPECT_EQ(renamed.text(), "rename " + dir / "taken.prom.tmp" + ": is a directory");
  EXPECT_FALSE(std::ifstream(dir / "taken.prom.tmp").good());
}

// A metrics file that is no regular file, a device node or a link to one
// put there after the start, is left as it is: a warning, no temporary file.
TEST(FleetMetrics, ReplacesOnlyARegularFile) {
  testing::tempDir dir;
  const std::vector<settledBundle> bundles;
  const slotLabels labels;
  ASSERT_EQ(::symlink("/dev/null", (dir / "to-null.prom").c_str()), 0);
  std::vector<std::string> paths = {dir / "to-null.prom"};
  if (testing::makeNullDevice(dir / "null.prom")) paths.push_back(dir / "null.prom");
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    writeTrouble trouble;
    recordKeeper keeper({"", path}, bundles, labels, trouble);
    EXPECT_EQ(keeper.start().size(), 1u);
    EXPECT_EQ(trouble.told(), std::vector<std::string>{"metrics: " + path +
                                                       " is a character device, not a regular "
                                                       "file"});
    EXPECT_FALSE(std::ifstream(path + ".tmp").good());
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "to-null.prom"));
  if (paths.size() > 1) {
    EXPECT_TRUE(testing::isNullDevice(dir / "null.prom"));
  }
}

int64_t activeIn(const std::string& metrics) {
  const std::string name = "\nkyp_station_devices_active ";
  const size_t at = metrics.find(name);
  return at == std::string::npos ? -1 : std::stoll(metrics.substr(at + name.size()));
}

// The updates under way follow the devices: one found twice is one update,
// one that leaves before its update began is none, and one that leaves after
// its outcome ends nothing more. A metrics file that can't be written is
// told once, however often it is tried.
TEST(FleetMetrics, CountsEachUpdateOnce) {
  testing::tempDir dir;
  const std::vector<settledBundle> bundles;
  const slotLabels labels;
  writeTrouble trouble;
  recordKeeper keeper({"", dir / "station.prom"}, bundles, labels, trouble);
  EXPECT_TRUE(keeper.start().empty());
  deviceRecord one, two;
  one.Number = 1;
  two.Number = 2;
  struct {
    const deviceRecord& device;
    eventKind event;
    int64_t active;
  } steps[] = {
      {one, eventKind::found, 1}, {one, eventKind::found, 1}, {two, eventKind::found, 2},
      {two, eventKind::gone, 1},  {one, eventKind::done, 0},  {one, eventKind::gone, 0},
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(keeper.heard(s.device, makeEvent(s.event)).empty());
    EXPECT_EQ(activeIn(testing::slurp(dir / "station.prom")), s.active);
  }

  writeTrouble trouble2;
  recordKeeper stuck({"", dir / "gone/station.prom"}, bundles, labels, trouble2);
  EXPECT_EQ(stuck.start().size(), 1u);
  EXPECT_TRUE(stuck.heard(one, makeEvent(eventKind::found)).empty());
  EXPECT_EQ(trouble2.told(),
            std::vector<std::string>{"metrics: open " + dir / "gone/station.prom.tmp" +
                                     ": no such file or directory"});
}

}  // namespace
}  // namespace kyp
