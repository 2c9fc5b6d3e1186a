#include "station_options.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace kyp {
namespace {

std::string shown(const stationOptions& o) {
  return format("dev=%s dir=%s jobs=%d wait=%d json=%d once=%d again=%d", o.Dev, o.Dir, o.Jobs,
                o.Wait, static_cast<int>(o.Json), static_cast<int>(o.Once),
                static_cast<int>(o.Again));
}

const std::string kDefaults = "dev=/dev dir= jobs=0 wait=0 json=0 once=0 again=0";

TEST(StationOptions, Parsing) {
  struct {
    const char* name;
    std::vector<std::string_view> args;
    decltype(stationParse::Kind) kind;
    std::string message;  // bad: the message; else the options after parsing
  } cases[] = {
      {"defaults", {}, stationParse::proceed, kDefaults},
      {"values and switches",
       {"-dev", "d", "--jobs=3", "-json", "-once", "-wait", "5", "-again", "-dir=b"},
       stationParse::proceed,
       "dev=d dir=b jobs=3 wait=5 json=1 once=1 again=1"},
      {"a switch set false", {"-json", "-json=false"}, stationParse::proceed, kDefaults},
      {"a switch takes no next argument, which stops the scan",
       {"-json", "x", "-once"},
       stationParse::proceed,
       "dev=/dev dir= jobs=0 wait=0 json=1 once=0 again=0"},
      {"bad count",
       {"-jobs", "-1"},
       stationParse::bad,
       "invalid value \"-1\" for flag -jobs: parse error"},
      {"bad switch",
       {"-once=maybe"},
       stationParse::bad,
       "invalid boolean value \"maybe\" for -once: parse error"},
      {"missing value", {"-dir"}, stationParse::bad, "flag needs an argument: -dir"},
      {"unknown", {"-port", "x"}, stationParse::bad, "flag provided but not defined: -port"},
      {"syntax", {"---x"}, stationParse::bad, "bad flag syntax: ---x"},
      {"help", {"-help"}, stationParse::help, kDefaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stationOptions opts = defaultStationOptions();
    opts.Url.clear();
    const stationParse outcome = parseStationArguments(c.args, opts);
    EXPECT_EQ(outcome.Kind, c.kind);
    EXPECT_EQ(c.kind == stationParse::bad ? outcome.Message : shown(opts), c.message);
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
}

}  // namespace
}  // namespace kyp
