/*
 * Checks parseIndexArguments through its three outcomes: options to go on with (ExitStatus -1), a
 * refusal (2) and help or the version (0). Accepted lines are compared as one line of text made by
 * described, so a field set by mistake shows up as well as one left out. Refusals are compared
 * with the whole error text, which includes indexUsage(), so changes to the listing's wording need
 * no change in the tables.
 */
#include "index_options.h"

#include <gtest/gtest.h>

#include "build_config.h"

namespace kyp::index {
namespace {

// The options as one line, the fields that are set.
std::string described(const indexOptions& o) {
  // Indexed by the value of Command, so the names must stand in the order of the enum in
  // indexOptions.
  static constexpr const char* kCommands[] = {"make", "check", "keygen", "sign"};
  std::string text = kCommands[o.Command];
  for (const auto& [name, value] : {std::pair{" dir=", &o.Dir},
                                    {" file=", &o.File},
                                    {" root=", &o.Root},
                                    {" url=", &o.Url},
                                    {" key=", &o.Key},
                                    {" name=", &o.KeyName}}) {
    if (!value->empty()) text += name + *value;
  }
  // 0 is the default and can't be given, the option's range starting at 1, so nothing is hidden by
  // leaving it out.
  if (o.SignVersion != 0) text += " version=" + std::to_string(o.SignVersion);
  // An explicit "-expires 90" would look the same as none, so a row for this option needs another
  // number, such as the 7 below.
  if (o.ExpiresDays != 90) text += " expires=" + std::to_string(o.ExpiresDays);
  if (o.Json) text += " json";
  if (o.Strict) text += " strict";
  return text;
}

TEST(ParseIndexArguments, ReadsCommandsOptionsAndOperands) {
  struct {
    const char* name;
    std::vector<std::string_view> args;
    std::string want;
  } cases[] = {
      {"make", {"make", "dist"}, "make dir=dist"},
      {"check with the default file", {"check"}, "check file=releases.json"},
      {"check standard input", {"check", "-"}, "check file=-"},
      {"options after the operand",
       {"check", "r.json", "--strict", "-json"},
       "check file=r.json json strict"},
      {"value after =", {"check", "-root=www"}, "check file=releases.json root=www"},
      {"-url alone reads the server's index", {"check", "-url", "http://h"}, "check url=http://h"},
      {"-url with a file",
       {"check", "-url", "http://h", "a.json"},
       "check file=a.json url=http://h"},
      {"-- ends the options", {"check", "--", "-json"}, "check file=-json"},
      {"a switch set false", {"check", "-json", "--json=false"}, "check file=releases.json"},
      {"check with a key", {"check", "-key", "k.pub"}, "check file=releases.json key=k.pub"},
      {"keygen", {"keygen", "keys/k"}, "keygen name=keys/k"},
      {"sign", {"sign", "-key", "k.key", "r.json"}, "sign file=r.json key=k.key"},
      {"sign's version and expiry",
       {"sign", "r.json", "-version=12", "--expires", "7", "-key=k.key"},
       "sign file=r.json key=k.key version=12 expires=7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const indexCommandLine line = parseIndexArguments(c.args);
    // -1 means that parsing is to go on. ASSERT ends the whole test at the first row refused,
    // printing the refusal, since options from such a line say nothing.
    ASSERT_EQ(line.ExitStatus, -1) << line.ErrText;
    EXPECT_EQ(described(line.Opts), c.want);
  }
}

// A bad command line gives status 2 and its message before the usage listing
// on standard error; -h gives the listing on standard output and status 0.
TEST(ParseIndexArguments, RefusesBadCommandLines) {
  // message leaves out the "kyp-index: " in front and the listing behind, which the loop adds. The
  // rows cover both sources of refusals: those of the flag parser, worded by refusalText, and
  // those of settle and parseIndexArguments, worded through bad. The range rows sit just outside
  // the limits: 0 and 3651 for 1 to 3650.
  struct {
    const char* name;
    std::vector<std::string_view> args;
    std::string message;
  } cases[] = {
      {"nothing", {}, "no command given"},
      {"unknown command", {"lint"}, "unknown command \"lint\""},
      {"unknown option", {"check", "-fix"}, "unknown option \"-fix\""},
      {"value missing", {"check", "-root"}, "-root needs a value"},
      {"empty value", {"check", "-root="}, "-root needs a value"},
      {"value for a switch", {"check", "-json=yes"}, "-json takes no value"},
      {"three dashes", {"check", "---json"}, "unknown option \"---json\""},
      {"no name before =", {"check", "a", "--=x"}, "unknown option \"--=x\""},
      {"two sources", {"check", "-root", "a", "-url", "b"}, "-root and -url exclude each other"},
      {"two files", {"check", "a", "b"}, "check takes one FILE, not \"b\""},
      {"make without a folder", {"make"}, "make takes one folder: kyp-index make DIR"},
      {"make with an option", {"make", "d", "-json"}, "make takes no options"},
      {"make with -strict", {"make", "-strict", "d"}, "make takes no options"},
      {"make with -root", {"make", "d", "-root=r"}, "make takes no options"},
      {"make with -url", {"make", "-url", "u", "d"}, "make takes no options"},
      {"make with -key", {"make", "-key", "k", "d"}, "make takes no options"},
      {"-key on standard input",
       {"check", "-key", "k.pub", "-"},
       "-key needs FILE or -url: standard input has no signature beside it"},
      {"keygen without a name", {"keygen"}, "keygen takes one NAME: kyp-index keygen NAME"},
      {"keygen with two names",
       {"keygen", "a", "b"},
       "keygen takes one NAME: kyp-index keygen NAME"},
      {"keygen with an option", {"keygen", "-json", "a"}, "keygen takes no options"},
      {"sign without a key",
       {"sign", "r.json"},
       "sign takes a key and one FILE: kyp-index sign -key NAME.key FILE"},
      {"sign without a file",
       {"sign", "-key", "k.key"},
       "sign takes a key and one FILE: kyp-index sign -key NAME.key FILE"},
      {"sign with check's option", {"sign", "-key", "k", "-json", "f"}, "unknown option \"-json\""},
      {"version 0",
       {"sign", "-key", "k", "-version", "0", "f"},
       "-version \"0\": out of range (1 to 9223372036854775807)"},
      {"no expiry",
       {"sign", "-key", "k", "-expires", "0", "f"},
       "-expires \"0\": out of range (1 to 3650)"},
      {"expiry over ten years",
       {"sign", "-key", "k", "-expires=3651", "f"},
       "-expires \"3651\": out of range (1 to 3650)"},
      {"expiry in words",
       {"sign", "-key", "k", "-expires", "ten", "f"},
       "-expires needs a whole number, not \"ten\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const indexCommandLine line = parseIndexArguments(c.args);
    EXPECT_EQ(line.ExitStatus, 2);
    // The full text is compared, so a second message or a missing line break fails too. Sign's
    // rows expect the same listing as the others.
    EXPECT_EQ(line.ErrText, "kyp-index: " + c.message + "\n" + indexUsage());
  }
  // Help in the command's place is caught by isHelp, help after a command by the flag parser; both
  // must give the same text. The first element names its type so that the list's type can be
  // deduced.
  for (const std::vector<std::string_view>& args : {std::vector<std::string_view>{"check", "-h"},
                                                    {"-h"},
                                                    {"-help"},
                                                    {"--h"},
                                                    {"--help"},
                                                    {"make", "d", "--help"}}) {
    const indexCommandLine help = parseIndexArguments(args);
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_EQ(help.OutText, indexUsage());
    // Help that was asked for is no fault, so nothing may reach standard error.
    EXPECT_EQ(help.ErrText, "");
  }
}

// -version in the command's place, or among a command's options wherever they
// stand, prints the version alone; a fault before it is still refused.
TEST(ParseIndexArguments, PrintsTheVersion) {
  // The fourth row has two files and both -root and -url, each refused by settle without the
  // version option: it holds only while Version is looked at before settle.
  for (const std::vector<std::string_view>& args :
       {std::vector<std::string_view>{"-version"},
        {"--version"},
        {"check", "-version"},
        {"check", "a", "b", "--version", "-root=r", "-url=u"},
        {"make", "-version"}}) {
    const indexCommandLine line = parseIndexArguments(args);
    EXPECT_EQ(line.ExitStatus, 0);
    EXPECT_EQ(line.OutText, "kyp-index " + std::string(kVersion) + "\n");
    EXPECT_EQ(line.ErrText, "");
  }
  // Here the unknown option comes first, and the parser's refusal is returned before Version is
  // looked at.
  EXPECT_EQ(parseIndexArguments({"check", "-fix", "-version"}).ExitStatus, 2);
  // With a value attached it is not the version option but an unknown command.
  EXPECT_EQ(parseIndexArguments({"-version=1"}).ExitStatus, 2);
  // Set to false the switch asks for nothing, and check goes on with its default file.
  EXPECT_EQ(parseIndexArguments({"check", "-version=false"}).ExitStatus, -1);
  // Pins the listing's layout: two blanks, the name, then blanks up to column 14.
  EXPECT_NE(indexUsage().find("\n  -version    print the version and exit\n"), std::string::npos);
}

}  // namespace
}  // namespace kyp::index
