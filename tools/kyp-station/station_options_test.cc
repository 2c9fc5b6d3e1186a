#include "station_options.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "build_config.h"

namespace kyp {
namespace {

std::string shown(const stationOptions& o) {
  return format("dev=%s dir=%s jobs=%d wait=%d json=%d once=%d again=%d", o.Dev, o.Dir, o.Jobs,
                o.Wait, static_cast<int>(o.Json), static_cast<int>(o.Once),
                static_cast<int>(o.Again));
}

const std::string kDefaults = "dev=/dev dir= jobs=0 wait=0 json=0 once=0 again=0";

enum outcome { proceed, help, bad };

// Each row: the arguments, and the options they leave, or the message that
// precedes the usage listing on a bad command line.
TEST(StationOptions, Parsing) {
  const std::string usage = stationUsage("kyp-station");
  struct {
    const char* name;
    std::vector<std::string_view> args;
    outcome kind;
    std::string message;  // bad: the message; else the options after parsing
  } cases[] = {
      {"defaults", {}, proceed, kDefaults},
      {"values and switches",
       {"-dev", "d", "--jobs=3", "-json", "-once", "-wait", "5", "-again", "-dir=b"},
       proceed,
       "dev=d dir=b jobs=3 wait=5 json=1 once=1 again=1"},
      {"a switch set false", {"-json", "-json=false"}, proceed, kDefaults},
      {"a switch takes no next argument, and a word is refused",
       {"-json", "x", "-once"},
       bad,
       "unexpected argument: x"},
      {"a word before the options", {"extra", "-once"}, bad, "unexpected argument: extra"},
      {"a word after the end of the options", {"--", "-once"}, bad, "unexpected argument: -once"},
      {"the end of the options alone",
       {"-once", "--"},
       proceed,
       "dev=/dev dir= jobs=0 wait=0 json=0 once=1 again=0"},
      {"bad count", {"-jobs", "-1"}, bad, "invalid value \"-1\" for flag -jobs: parse error"},
      {"bad switch",
       {"-once=maybe"},
       bad,
       "invalid boolean value \"maybe\" for -once: parse error"},
      {"missing value", {"-dir"}, bad, "flag needs an argument: -dir"},
      {"unknown", {"-port", "x"}, bad, "flag provided but not defined: -port"},
      {"syntax", {"---x"}, bad, "bad flag syntax: ---x"},
      {"help", {"-help"}, help, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const stationCommandLine line = parseStationArguments("kyp-station", c.args);
    EXPECT_EQ(line.OutText, "");
    switch (c.kind) {
      case proceed:
        EXPECT_EQ(line.ExitStatus, -1);
        EXPECT_EQ(line.ErrText, "");
        EXPECT_EQ(shown(line.Opts), c.message);
        break;
      case help:
        EXPECT_EQ(line.ExitStatus, 0);
        EXPECT_EQ(line.ErrText, usage);
        break;
      case bad:
        EXPECT_EQ(line.ExitStatus, 2);
        EXPECT_EQ(line.ErrText, c.message + "\n" + usage);
        break;
    }
  }
}

// One line per option in name order, its value's type where it takes one,
// and a default where it has one worth showing.
TEST(StationOptions, UsageListing) {
  const std::string usage = stationUsage("kyp-station");
  EXPECT_TRUE(usage.starts_with("Usage of kyp-station:\n  -again\n    \tupdate a device again"));
  EXPECT_NE(usage.find("\n  -dev string\n    \tdevice directory with serial/by-path and "
                       "serial/by-id (default \"/dev\")\n"),
            std::string::npos);
  EXPECT_NE(usage.find("\n  -jobs int\n    \tdevices updated at once (default: no limit)\n"),
            std::string::npos);
  EXPECT_TRUE(usage.ends_with("\n  -url string\n    \tupdate server (default \"" +
                              std::string(kDefaultBaseUrl) +
                              "\")\n  -wait int\n    \twith -once, "
                              "seconds to wait for a first device\n"))
      << usage;
  EXPECT_EQ(parseStationArguments("kyp-station", {}).Opts.Url, kDefaultBaseUrl);
}

}  // namespace
}  // namespace kyp
