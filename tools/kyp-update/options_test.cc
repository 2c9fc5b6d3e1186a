#include "options.h"

#include <gtest/gtest.h>

#include "build_config.h"

namespace kyp {
namespace {

// Each row: the arguments after the program's name, and either the options
// they leave or the outcome with its message.
TEST(ParseArguments, FollowsTheScanningRules) {
  const std::string url = kDefaultBaseUrl;
  struct {
    const char* name;
    std::vector<std::string_view> args;
    int kind;
    std::string message;
    options want;
  } cases[] = {
      {"nothing", {}, parseOutcome::proceed, "", {"", "", url}},
      {"value in next argument",
       {"-port", "/dev/ttyACM0"},
       parseOutcome::proceed,
       "",
       {"/dev/ttyACM0", "", url}},
      {"two dashes and =",
       {"--port=/dev/ttyACM0"},
       parseOutcome::proceed,
       "",
       {"/dev/ttyACM0", "", url}},
      {"value with further =",
       {"-url=http://h/a=b"},
       parseOutcome::proceed,
       "",
       {"", "", "http://h/a=b"}},
      {"next argument taken whatever it holds",
       {"-port", "-file"},
       parseOutcome::proceed,
       "",
       {"-file", "", url}},
      {"empty after =", {"-port=", "-url="}, parseOutcome::proceed, "", {"", "", ""}},
      {"empty next argument", {"-port", ""}, parseOutcome::proceed, "", {"", "", url}},
      {"later replaces earlier",
       {"-port", "a", "-port", "b"},
       parseOutcome::proceed,
       "",
       {"b", "", url}},
      {"positional stops the scan",
       {"x", "-port", "/dev/ttyUSB0"},
       parseOutcome::proceed,
       "",
       {"", "", url}},
      {"positional is ignored", {"/dev/ttyUSB0"}, parseOutcome::proceed, "", {"", "", url}},
      {"lone dash stops", {"-", "-x"}, parseOutcome::proceed, "", {"", "", url}},
      {"double dash stops and is dropped",
       {"-file", "b", "--", "-port", "p"},
       parseOutcome::proceed,
       "",
       {"", "b", url}},
      {"empty argument stops", {"", "-x"}, parseOutcome::proceed, "", {"", "", url}},
      {"-h", {"-h"}, parseOutcome::help, "", {}},
      {"-help", {"-help"}, parseOutcome::help, "", {}},
      {"--help", {"--help"}, parseOutcome::help, "", {}},
      {"-help=x after other options", {"-port", "p", "-help=x"}, parseOutcome::help, "", {}},
      {"undefined", {"-x"}, parseOutcome::bad, "flag provided but not defined: -x", {}},
      {"undefined with value",
       {"--x=1"},
       parseOutcome::bad,
       "flag provided but not defined: -x",
       {}},
      {"case matters",
       {"-Port", "p"},
       parseOutcome::bad,
       "flag provided but not defined: -Port",
       {}},
      {"missing value", {"-port"}, parseOutcome::bad, "flag needs an argument: -port", {}},
      {"three dashes", {"---port"}, parseOutcome::bad, "bad flag syntax: ---port", {}},
      {"name empty before =", {"-=x"}, parseOutcome::bad, "bad flag syntax: -=x", {}},
      {"two dashes then =", {"--=x"}, parseOutcome::bad, "bad flag syntax: --=x", {}},
      {"undefined even last",
       {"-port", "p", "-nope"},
       parseOutcome::bad,
       "flag provided but not defined: -nope",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options got = defaultOptions();
    const parseOutcome outcome = parseArguments(c.args, got);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
    if (c.kind != parseOutcome::proceed) continue;
    EXPECT_EQ(got.port, c.want.port);
    EXPECT_EQ(got.file, c.want.file);
    EXPECT_EQ(got.url, c.want.url);
  }
}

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
