/*
 * Pins down how the command line is read and what the user sees when it can't be. A table of
 * argument lists goes through parseCommandLine, and each row is checked against the options, or
 * the status and text, that it should give. The listing's exact wording is tested separately, so
 * the table can use usageListing itself as its expected text.
 */
#include "options.h"

#include <gtest/gtest.h>

#include "build_config.h"

namespace kyp {
namespace {

enum outcome { proceed, help, bad };

// Each row: the arguments after the program's name, and either the options
// they leave or the outcome with its message. Help and a bad command line
// come with the status and the whole text that standard error will get.
TEST(ParseCommandLine, FollowsTheScanningRules) {
  const std::string url = kDefaultBaseUrl;
  // Must name the same program as argv[0] below, since the listing's first line repeats that name.
  const std::string usage = usageListing("./kyp-update");
  struct {
    const char* name;
    std::vector<const char*> args;
    // Decides which of the two fields below are compared: want for proceed, message for bad,
    // neither for help.
    outcome kind;
    std::string message;
    // Filled in the order port, file, url, which differs from the listing's order: {"", "b", url}
    // expects file to be "b".
    options want;
  } cases[] = {
      {"nothing", {}, proceed, "", {"", "", url}},
      {"value in next argument", {"-port", "/dev/ttyACM0"}, proceed, "", {"/dev/ttyACM0", "", url}},
      {"two dashes and =", {"--port=/dev/ttyACM0"}, proceed, "", {"/dev/ttyACM0", "", url}},
      {"value with further =", {"-url=http://h/a=b"}, proceed, "", {"", "", "http://h/a=b"}},
      {"next argument taken whatever it holds",
       {"-port", "-file"},
       proceed,
       "",
       {"-file", "", url}},
      {"empty after =", {"-port=", "-url="}, proceed, "", {"", "", ""}},
      {"empty next argument", {"-port", ""}, proceed, "", {"", "", url}},
      {"later replaces earlier", {"-port", "a", "-port", "b"}, proceed, "", {"b", "", url}},
      {"positional stops the scan", {"x", "-port", "/dev/ttyUSB0"}, proceed, "", {"", "", url}},
      {"positional is ignored", {"/dev/ttyUSB0"}, proceed, "", {"", "", url}},
      {"lone dash stops", {"-", "-x"}, proceed, "", {"", "", url}},
      {"double dash stops and is dropped",
       {"-file", "b", "--", "-port", "p"},
       proceed,
       "",
       {"", "b", url}},
      {"empty argument stops", {"", "-x"}, proceed, "", {"", "", url}},
      {"-h", {"-h"}, help, "", {}},
      {"-help", {"-help"}, help, "", {}},
      {"--help", {"--help"}, help, "", {}},
      {"-help=x after other options", {"-port", "p", "-help=x"}, help, "", {}},
      {"undefined", {"-x"}, bad, "flag provided but not defined: -x", {}},
      {"undefined with value", {"--x=1"}, bad, "flag provided but not defined: -x", {}},
      {"case matters", {"-Port", "p"}, bad, "flag provided but not defined: -Port", {}},
      {"missing value", {"-port"}, bad, "flag needs an argument: -port", {}},
      {"three dashes", {"---port"}, bad, "bad flag syntax: ---port", {}},
      {"name empty before =", {"-=x"}, bad, "bad flag syntax: -=x", {}},
      {"two dashes then =", {"--=x"}, bad, "bad flag syntax: --=x", {}},
      {"undefined even last",
       {"-port", "p", "-nope"},
       bad,
       "flag provided but not defined: -nope",
       {}},
  };
  for (const auto& c : cases) {
    // A failed EXPECT doesn't end the loop, so the row's name is needed to tell which case it came
    // from.
    SCOPED_TRACE(c.name);
    std::vector<const char*> argv{"./kyp-update"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(nullptr);
    // The closing null is not counted, as in main: {"-port", "a"} makes four entries with the name
    // and the null, and argc is 3.
    const commandLine got = parseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
    switch (c.kind) {
      case proceed:
        EXPECT_EQ(got.ExitStatus, -1);
        EXPECT_EQ(got.ErrText, "");
        EXPECT_EQ(got.Opts.port, c.want.port);
        EXPECT_EQ(got.Opts.file, c.want.file);
        EXPECT_EQ(got.Opts.url, c.want.url);
        break;
      case help:
        EXPECT_EQ(got.ExitStatus, 0);
        EXPECT_EQ(got.ErrText, usage);
        break;
      case bad:
        EXPECT_EQ(got.ExitStatus, 2);
        // The message comes first on a line of its own, then the whole listing: "-x" gives "flag
        // provided but not defined: -x", a newline and the usage text.
        EXPECT_EQ(got.ErrText, c.message + "\n" + usage);
        break;
    }
  }
}

// One heading and two lines for each of three options make seven. The "(default: auto-detect)" of
// -port is part of its description in the table; only -url has a non-empty default, which the
// listing adds in quotes.
TEST(UsageListing, HasSevenLinesWithTheUrlDefaultQuoted) {
  EXPECT_EQ(usageListing("./bin/kyp-update"),
            "Usage of ./bin/kyp-update:\n"
            "  -file string\n"
            "    \tsend a local bundle instead of downloading\n"
            "  -port string\n"
            "    \tserial port (default: auto-detect)\n"
            "  -url string\n"
            "    \tupdate server (default \"" +
                std::string(kDefaultBaseUrl) + "\")\n");
}

}  // namespace
}  // namespace kyp
