/*
 * Gives parseSimOptions argument lists written out here and compares the exit status, both output
 * texts and the parsed options. A status of -1 means that the arguments parsed and the options
 * count; 0 and 2 come with text for standard output or standard error instead. An expected error
 * is one message followed by the usage listing, which the tests take from a -h run, so that a new
 * wording of the listing leaves the rows as they are.
 */
#include "sim_options.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "build_config.h"
#include "support/temp_dir.h"

namespace kyp::sim {
namespace {

using testing::tempDir;

// The options that the rows set, as one line.
std::string shown(const simOptions& o) {
  // Only the fields printed here are compared, so a row about another option needs that option
  // added to this line. An endless time of kForever shows as -1 in place of its huge count. The
  // three unplug numbers are header, byte count and acceptance: "-unplug header -unplug=100" reads
  // 1/100/0.
  return format("baud=%d delay=%d endless=%d unplug=%d/%d/%d crlf=%d save=%s", o.Baud,
                o.Delay.count(), o.Endless == kForever ? -1 : o.Endless.count(), o.UnplugAtHeader,
                o.UnplugAfter, static_cast<int>(o.UnplugAtAcceptance), static_cast<int>(o.Crlf),
                o.SaveDir);
}

const std::string kDefaults = "baud=0 delay=0 endless=0 unplug=0/-1/0 crlf=0 save=";

// kyp-sim's values and its own words for a bad command line, each before
// the usage listing on standard error with status 2.
TEST(SimOptions, ValuesAndMessages) {
  // OutText is copied into usage before the temporary vector behind the span goes away.
  const std::string usage = parseSimOptions(std::vector<std::string_view>{"-h"}).OutText;
  ASSERT_TRUE(usage.starts_with("Usage: kyp-sim [options]\n"));
  struct {
    const char* name;
    std::vector<std::string_view> args;
    // -1 where the arguments parse; it also decides how want is read.
    int status;
    std::string want;  // the options, or the message
  } cases[] = {
      {"defaults", {}, -1, kDefaults},
      {"values after = or in the next argument",
       {"--baud=9600", "-delay", "5", "-crlf", "-endless", "forever"},
       -1,
       "baud=9600 delay=5 endless=-1 unplug=0/-1/0 crlf=1 save="},
      {"unplug at header N",
       {"-unplug", "header:3"},
       -1,
       "baud=0 delay=0 endless=0 unplug=3/-1/0 crlf=0 save="},
      {"unplug at the first header, then after bytes",
       {"-unplug", "header", "-unplug=100"},
       -1,
       "baud=0 delay=0 endless=0 unplug=1/100/0 crlf=0 save="},
      {"unplug at acceptance",
       {"-unplug", "accept"},
       -1,
       "baud=0 delay=0 endless=0 unplug=0/-1/1 crlf=0 save="},
      {"a word", {"-crlf", "x"}, 2, "kyp-sim: unexpected argument \"x\""},
      {"unknown", {"--x=1"}, 2, "kyp-sim: unknown option \"--x=1\""},
      {"bad syntax", {"---baud"}, 2, "kyp-sim: unknown option \"---baud\""},
      {"missing value", {"-baud"}, 2, "kyp-sim: option -baud needs a value"},
      {"bad count", {"-baud", "fast"}, 2, "kyp-sim: bad value \"fast\" for -baud"},
      {"header 0", {"-unplug", "header:0"}, 2, "kyp-sim: bad value \"header:0\" for -unplug"},
      {"endless 0", {"-endless", "0"}, 2, "kyp-sim: bad value \"0\" for -endless"},
      {"empty link", {"-link", ""}, 2, "kyp-sim: bad value \"\" for -link"},
      {"empty slot", {"-slot="}, 2, "kyp-sim: bad value \"\" for -slot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const simCommandLine line = parseSimOptions(c.args);
    EXPECT_EQ(line.ExitStatus, c.status);
    EXPECT_EQ(line.OutText, "");
    if (c.status == -1) {
      EXPECT_EQ(line.ErrText, "");
      EXPECT_EQ(shown(line.Opts), c.want);
    } else {
      // The row holds only the message; the line end and the listing are joined on here, so the
      // whole of ErrText is pinned.
      EXPECT_EQ(line.ErrText, c.want + "\n" + usage);
    }
  }
}

// A -save that can't take the bundles is refused at start, not at the first
// upload, whose bundle would be lost.
TEST(SimOptions, SaveNamesADirectoryThatExists) {
  tempDir dir;
  // One plain file serves two rows: as the -save value itself, and as a parent in "file/x", where
  // the path lookup fails with ENOTDIR rather than ENOENT.
  testing::writeFile(dir / "file", "x");
  const std::string usage = parseSimOptions(std::vector<std::string_view>{"-h"}).OutText;
  struct {
    const char* name;
    std::string path;
    std::string message;  // "" where it is taken
  } cases[] = {
      {"a directory", dir.path(), ""},
      {"missing", dir / "none", "no such file or directory"},
      {"a file", dir / "file", "not a directory"},
      {"under a file", dir / "file/x", "not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The argument is a view into c.path, which stays in place because cases outlives the call.
    const simCommandLine line = parseSimOptions(std::vector<std::string_view>{"-save", c.path});
    if (c.message.empty()) {
      EXPECT_EQ(line.ExitStatus, -1);
      EXPECT_EQ(line.Opts.SaveDir, c.path);
    } else {
      EXPECT_EQ(line.ExitStatus, 2);
      EXPECT_EQ(line.ErrText, format("kyp-sim: -save %q: %s\n", c.path, c.message) + usage);
    }
  }
}

// -version prints the version alone, before the checks of what the options
// name; a fault before it is still refused.
TEST(SimOptions, PrintsTheVersion) {
  // The first list names its type, from which the element type of the braced range is deduced; the
  // other two convert to it. The second row names a directory that would be refused without the
  // version option.
  for (const std::vector<std::string_view>& args : {std::vector<std::string_view>{"-version"},
                                                    {"--version", "-save", "/nonexistent/dir"},
                                                    {"-crlf", "-version=true"}}) {
    const simCommandLine line = parseSimOptions(args);
    EXPECT_EQ(line.ExitStatus, 0);
    EXPECT_EQ(line.OutText, "kyp-sim " + std::string(kVersion) + "\n");
    EXPECT_EQ(line.ErrText, "");
  }
  // A bad value ahead of -version wins over it.
  EXPECT_EQ(parseSimOptions(std::vector<std::string_view>{"-baud=x", "-version"}).ExitStatus, 2);
  // A stray word is refused even after -version, so the version option doesn't end the parsing
  // where it stands.
  EXPECT_EQ(parseSimOptions(std::vector<std::string_view>{"-version", "x"}).ExitStatus, 2);
  // Pins -version as the last entry of the listing, with nothing after it.
  EXPECT_TRUE(parseSimOptions(std::vector<std::string_view>{"-h"})
                  .OutText.ends_with("\n  -version          print the version and exit\n"));
}

}  // namespace
}  // namespace kyp::sim
