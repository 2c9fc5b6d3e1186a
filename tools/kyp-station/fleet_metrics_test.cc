#include <fstream>

#include <gtest/gtest.h>

#include "fleet_metrics.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

// Every metric with its HELP and TYPE, its counts where they belong, and a
// version that can't break its label.
TEST(FleetMetrics, Text) {
  const fleetCounts counts{.Done = 12,
                           .Failed = 1,
                           .Skipped = 2,
                           .Active = 3,
                           .BytesSent = 1234567,
                           .LastDone = 1765815087};
  EXPECT_EQ(metricsText(counts, "1.4.0"),
            "# HELP kyp_station_devices_total Device updates ended, by their result.\n"
            "# TYPE kyp_station_devices_total counter\n"
            "kyp_station_devices_total{result=\"done\"} 12\n"
            "kyp_station_devices_total{result=\"failed\"} 1\n"
            "kyp_station_devices_total{result=\"skipped\"} 2\n"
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
}

}  // namespace
}  // namespace kyp
