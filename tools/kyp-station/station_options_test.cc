/*
 * Runs the station's command line through its parser, its later check and its usage listing, and
 * compares statuses and texts exactly. Two tests are tables of rows: the first stops after parsing
 * and needs nothing from the file system, the second builds a small directory and passes each
 * parsed line on to checkStationOptions. The third pins pieces of the listing, which the first
 * only compares with what stationUsage returns.
 */
#include "station_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/format.h"
#include "build_config.h"
#include "support/temp_dir.h"

namespace kyp {
namespace {

// Puts nine of the options into one string, so that a row can state its whole expected result and
// a mismatch shows the fields side by side. Url and the path options other than Dev and Dir are
// not in it, so a row can't notice a change in those.
std::string shown(const stationOptions& o) {
  return format("dev=%s dir=%s jobs=%d wait=%d json=%d once=%d again=%d restart=%d offline=%d",
                o.Dev, o.Dir, o.Jobs, o.Wait, static_cast<int>(o.Json), static_cast<int>(o.Once),
                static_cast<int>(o.Again), o.RestartWait, static_cast<int>(o.Offline));
}

// Written out by hand and not built from defaultStationOptions, so a changed default fails here
// until this text is changed too.
const std::string kDefaults =
    "dev=/dev dir= jobs=0 wait=0 json=0 once=0 again=0 restart=30 offline=0";

// How a parse may end. proceed leaves ExitStatus at -1, help and version both end with 0 but fill
// different texts, and bad ends with 2.
enum outcome { proceed, help, version, bad };

// Each row: the arguments, and the options they leave, or the message that
// precedes the usage listing on a bad command line.
TEST(StationOptions, Parsing) {
  // The same program name as the rows use, since the listing's heading repeats it.
  const std::string usage = stationUsage("kyp-station");
  // The -wait rows take two sizes of number past the range: 9999999999 fits an int64_t but is
  // above 86400, while 99999999999999999999 is more than an int64_t holds. Both must give the same
  // out of range message. A negative count is different: -1 for -jobs is a parse error.
  struct {
    const char* name;
    // Views are enough here, as the arguments are string literals, which outlive the table.
    std::vector<std::string_view> args;
    outcome kind;
    std::string message;  // bad: the message; else the options after parsing
  } cases[] = {
      {"defaults", {}, proceed, kDefaults},
      {"values and switches",
       {"-dev", "d", "--jobs=3", "-json", "-once", "-wait", "5", "-again", "-dir=b"},
       proceed,
       "dev=d dir=b jobs=3 wait=5 json=1 once=1 again=1 restart=30 offline=0"},
      {"the counts at the ends of their ranges",
       {"-jobs", "1024", "-wait=86400", "-restart-wait", "1", "-offline"},
       proceed,
       "dev=/dev dir= jobs=1024 wait=86400 json=0 once=0 again=0 restart=1 offline=1"},
      {"the other ends",
       {"-jobs=0", "-wait", "0", "--restart-wait=3600"},
       proceed,
       "dev=/dev dir= jobs=0 wait=0 json=0 once=0 again=0 restart=3600 offline=0"},
      {"-wait past its range",
       {"-wait", "9999999999"},
       bad,
       "invalid value \"9999999999\" for flag -wait: out of range (0 to 86400)"},
      {"-wait past what a count holds",
       {"-wait=99999999999999999999"},
       bad,
       "invalid value \"99999999999999999999\" for flag -wait: out of range (0 to 86400)"},
      {"-jobs past its range",
       {"-jobs", "1025"},
       bad,
       "invalid value \"1025\" for flag -jobs: out of range (0 to 1024)"},
      {"-restart-wait below its range",
       {"-restart-wait", "0"},
       bad,
       "invalid value \"0\" for flag -restart-wait: out of range (1 to 3600)"},
      {"-restart-wait past its range",
       {"-restart-wait=3601"},
       bad,
       "invalid value \"3601\" for flag -restart-wait: out of range (1 to 3600)"},
      {"-restart-wait needs a number",
       {"-restart-wait", "5s"},
       bad,
       "invalid value \"5s\" for flag -restart-wait: parse error"},
      {"-offline takes no value", {"-offline", "x"}, bad, "unexpected argument: x"},
      {"-version", {"-version"}, version, ""},
      {"-version wins over the options beside it", {"-json", "--version", "-wait=5"}, version, ""},
      {"-version set false", {"-version=false"}, proceed, kDefaults},
      {"a bad option before -version",
       {"-jobs=x", "-version"},
       bad,
       "invalid value \"x\" for flag -jobs: parse error"},
      {"a bad option after -version",
       {"-version", "-jobs=x"},
       bad,
       "invalid value \"x\" for flag -jobs: parse error"},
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
       "dev=/dev dir= jobs=0 wait=0 json=0 once=1 again=0 restart=30 offline=0"},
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
    // Only a version request may fill OutText. The listing goes to ErrText even when help was
    // asked for.
    if (c.kind != version) {
      EXPECT_EQ(line.OutText, "");
    }
    switch (c.kind) {
      case proceed:
        EXPECT_EQ(line.ExitStatus, -1);
        EXPECT_EQ(line.ErrText, "");
        // c.message holds the expected options in this case, in the form that shown gives them.
        EXPECT_EQ(shown(line.Opts), c.message);
        break;
      case help:
        EXPECT_EQ(line.ExitStatus, 0);
        EXPECT_EQ(line.ErrText, usage);
        break;
      case version:
        EXPECT_EQ(line.ExitStatus, 0);
        EXPECT_EQ(line.OutText, "kyp-station " + std::string(kVersion) + "\n");
        EXPECT_EQ(line.ErrText, "");
        break;
      case bad:
        EXPECT_EQ(line.ExitStatus, 2);
        // The message takes one line and the listing follows at once, with no blank line between
        // them.
        EXPECT_EQ(line.ErrText, c.message + "\n" + usage);
        break;
    }
  }
}

// The options that parse but can't go together or don't fit this machine are
// refused before anything is printed: status 2 and one line, no listing.
TEST(StationOptions, CheckedTogetherAndOnTheFileSystem) {
  testing::tempDir dir;
  testing::writeFile(dir / "file", "x");
  // The target is read relative to the link's own directory, where nothing named none is made. The
  // link itself exists but following it fails, which must read like a missing path.
  ASSERT_EQ(::symlink("none", (dir / "dangling").c_str()), 0);
  // Its owner may write to it, so permissions can't be the cause of a refusal; the kind of file
  // has to be.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Leads back to the directory it lies in, which gives a link that passes as a directory.
  ASSERT_EQ(::symlink(".", (dir / "here").c_str()), 0);
  // Following this link ends at a character device. fileProblem accepts that, so the row for it
  // reaches the stricter -metrics check, whose message names the link and not /dev/null.
  ASSERT_EQ(::symlink("/dev/null", (dir / "to-null").c_str()), 0);
  struct {
    const char* name;
    // Owned strings, unlike in the parsing table, because the paths are put together at run time
    // and a view of such a temporary would dangle.
    std::vector<std::string> args;  // after "-dev <dir>"
    std::string mistake;            // "" where the line goes on
  } cases[] = {
      {"-wait with -once", {"-once", "-wait", "5"}, ""},
      {"-wait without -once", {"-wait", "5"}, "-wait needs -once"},
      {"-wait 0 is given too", {"-wait=0"}, "-wait needs -once"},
      {"-once set false", {"-wait=5", "-once", "-once=false"}, "-wait needs -once"},
      {"-dir a directory", {"-dir", dir.path()}, ""},
      {"-dir a link to one", {"-dir", dir / "here"}, ""},
      {"-dir missing",
       {"-dir", dir / "none"},
       format("-dir %q: no such file or directory", dir / "none")},
      {"-dir a file", {"-dir", dir / "file"}, format("-dir %q: not a directory", dir / "file")},
      {"-dir under a file",
       {"-dir", dir / "file/x"},
       format("-dir %q: not a directory", dir / "file/x")},
      {"-dir a dangling link",
       {"-dir", dir / "dangling"},
       format("-dir %q: no such file or directory", dir / "dangling")},
      {"-dir empty", {"-dir="}, "-dir \"\": no such file or directory"},
      {"-dir with a control character",
       {"-dir", dir / "\x1b[2Jx"},
       format("-dir \"%s/\\x1b[2Jx\": no such file or directory", dir.path())},
      {"-dir a device node", {"-dir", "/dev/null"}, "-dir \"/dev/null\": not a directory"},
      {"-dev a file", {"-dev", dir / "file"}, format("-dev %q: not a directory", dir / "file")},
      {"-dev missing",
       {"-dev", dir / "none"},
       format("-dev %q: no such file or directory", dir / "none")},
      {"-log a directory", {"-log", dir.path()}, ""},
      {"-log a file", {"-log", dir / "file"}, format("-log %q: not a directory", dir / "file")},
      {"-log missing",
       {"-log", dir / "none"},
       format("-log %q: no such file or directory", dir / "none")},
      {"-log a dangling link",
       {"-log", dir / "dangling"},
       format("-log %q: no such file or directory", dir / "dangling")},
      {"-wait comes first", {"-wait=1", "-dir", dir / "none"}, "-wait needs -once"},
      {"-junit with -report", {"-report", dir / "file", "-junit"}, ""},
      {"-junit without -report", {"-junit"}, "-junit needs -report"},
      {"-record a new file", {"-record", dir / "record", "-metrics", dir / "file"}, ""},
      {"-record in a missing folder",
       {"-record", dir / "none/record"},
       format("-record %q: folder %s: no such file or directory", dir / "none/record",
              dir / "none")},
      {"-record a name too long",
       {"-record", dir / std::string(300, 'r')},
       format("-record %q: file name too long", dir / std::string(300, 'r'))},
      {"-record a directory",
       {"-record", dir.path()},
       format("-record %q: is a directory", dir.path())},
      {"-record a pipe", {"-record", dir / "fifo"}, format("-record %q: is no file", dir / "fifo")},
      {"-record a device", {"-record", "/dev/full"}, ""},
      {"-metrics a device",
       {"-metrics", "/dev/null"},
       "-metrics: /dev/null is a character device, not a regular file"},
      {"-metrics a link to a device",
       {"-metrics", dir / "to-null"},
       "-metrics: " + dir / "to-null" + " is a character device, not a regular file"},
      {"-metrics a pipe",
       {"-metrics", dir / "fifo"},
       format("-metrics %q: is no file", dir / "fifo")},
      {"-metrics under a file",
       {"-metrics", dir / "file/m.prom"},
       format("-metrics %q: folder %s: not a directory", dir / "file/m.prom", dir / "file")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A -dev that exists keeps the rows apart from the machine's own /dev. It comes first so that
    // a row with its own -dev overrides it, as the later value wins.
    std::vector<std::string_view> args = {"-dev", dir.path()};
    // The views point into c.args, which lives as long as the table, so they stay valid through
    // the parse.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const stationCommandLine line = checkStationOptions(parseStationArguments("kyp-station", args));
    // Nothing goes to standard output on either path: a refusal speaks only through ErrText.
    EXPECT_EQ(line.OutText, "");
    if (c.mistake.empty()) {
      EXPECT_EQ(line.ExitStatus, -1);
      EXPECT_EQ(line.ErrText, "");
    } else {
      EXPECT_EQ(line.ExitStatus, 2);
      // The whole text is compared, so a usage listing after the message would fail the row.
      EXPECT_EQ(line.ErrText, "kyp-station: " + c.mistake + "\n");
    }
  }

  // The default device directory is checked too, and a line that already
  // ends the process passes as it is.
  EXPECT_EQ(checkStationOptions(parseStationArguments("kyp-station", {})).ExitStatus, -1);
  // Each of these lines ends in the parser, by help, version or a bad count, and each has a
  // -wait=1 without -once beside it. If the check looked at the options all the same, it would
  // answer with status 2 and "-wait needs -once".
  for (std::vector<std::string_view> args : {std::vector<std::string_view>{"-h", "-wait=1"},
                                             {"-version", "-wait=1"},
                                             {"-wait=1", "-jobs=x"}}) {
    // Kept in a variable of its own, since checkStationOptions takes its line by value and the
    // result is compared with what went in.
    const stationCommandLine parsed = parseStationArguments("kyp-station", args);
    const stationCommandLine checked = checkStationOptions(parsed);
    EXPECT_EQ(checked.ExitStatus, parsed.ExitStatus);
    EXPECT_EQ(checked.OutText, parsed.OutText);
    EXPECT_EQ(checked.ErrText, parsed.ErrText);
  }
}

// One line per option in name order, its value's type where it takes one,
// and a default where it has one worth showing.
TEST(StationOptions, UsageListing) {
  const std::string usage = stationUsage("kyp-station");
  // -again is first in name order, and as a switch it has no type after its name.
  EXPECT_TRUE(usage.starts_with("Usage of kyp-station:\n  -again\n    \tupdate a device again"));
  // A default that is a string is shown in quotes, here the one from the member initializer of
  // Dev.
  EXPECT_NE(usage.find("\n  -dev string\n    \tdevice directory with serial/by-path and "
                       "serial/by-id (default \"/dev\")\n"),
            std::string::npos);
  // The default of 0 is not shown as a number; the words in the option's own text tell what it
  // means.
  EXPECT_NE(usage.find("\n  -jobs int\n    \tdevices updated at once (default: no limit)\n"),
            std::string::npos);
  // Running on into the -once line proves two things: the order of the neighbours, and that a
  // switch gets neither a type nor a default.
  EXPECT_NE(usage.find("\n  -offline\n    \tnever download: every bundle must be a local file\n"
                       "  -once\n"),
            std::string::npos);
  // A count other than 0 does show its default, without quotes. The -state line must come right
  // after it.
  EXPECT_NE(usage.find("\n  -restart-wait int\n    \tseconds a device may take to come back "
                       "after a bundle, 1 to 3600 (default 30)\n  -state string\n"),
            std::string::npos);
  // Covers the last three options up to the final line end, so an option listed after -wait would
  // fail here. The default of -wait is 0 and stays out of the listing.
  EXPECT_TRUE(usage.ends_with("\n  -url string\n    \tupdate server (default \"" +
                              std::string(kDefaultBaseUrl) +
                              "\")\n  -version\n    \tprint the version and exit"
                              "\n  -wait int\n    \twith -once, "
                              "seconds to wait for a first device\n"))
      << usage;
  // The parser must start from the same server that the listing shows as the default.
  EXPECT_EQ(parseStationArguments("kyp-station", {}).Opts.Url, kDefaultBaseUrl);
}

}  // namespace
}  // namespace kyp
