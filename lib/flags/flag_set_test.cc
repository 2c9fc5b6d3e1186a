/*
 * Checks parseFlags and the usage listings on one small options type, sample. The grammar rows run
 * through parseFlags, and outcome() turns the resulting commandLine into one string, so a row
 * needs only its arguments and an expected text. everyPiece and sampleUsage serve as the program's
 * message and listing, and outcome() relies on the layout of both. The two listing tests at the
 * end parse nothing and compare whole listings with their exact text.
 */
#include "flags/flag_set.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "flags/usage_listing.h"

namespace kyp::flags {
namespace {

struct sample {
  std::string Text;
  int64_t Count = 0;
  bool On = false;
  std::string Checked;
  int64_t Bounded = 0;
};

// One flag for each alternative of flag's Target: a countRange, a setter, an int64_t field, a bool
// field and a std::string field. The listing tests expect the options in this order, so a new row
// changes their texts too.
const flag<sample> kSampleFlags[] = {
    {"bounded", countIn(&sample::Bounded, 2, 10), "x"},
    {"checked",
     [](sample& s, std::string_view v) {
       // The field is written before the value is judged, so a refused "bad" does reach Checked.
       // The caller doesn't see it, because refusedLine returns a new commandLine with default
       // options.
       s.Checked = v;
       return v != "bad";
     },
     "x"},
    {"count", &sample::Count, "x"},
    {"on", &sample::On, "x"},
    {"text", &sample::Text, "x"},
};

// Every piece of a refusal, so that a row shows which one the scan got wrong.
std::string everyPiece(const refusal& r) {
  // Indexed by the value of refusal::reason, so the order here must follow that enum; a reason
  // added there needs a text in the same place.
  constexpr const char* kReasons[] = {"bad syntax", "undefined",    "needs value",
                                      "bad value",  "out of range", "stray"};
  // In the order of the enum kind; toggle is printed as "switch".
  constexpr const char* kKinds[] = {"text", "count", "switch"};
  std::string text = format("%s arg=%s name=%s", kReasons[r.Reason], r.Arg, r.Name);
  // For the other reasons the scan leaves Value empty and Kind at its default, so printing them
  // would say nothing about the refusal.
  if (r.Reason == refusal::badValue || r.Reason == refusal::outOfRange) {
    text += format(" value=%s kind=%s", r.Value, kKinds[static_cast<int>(r.Kind)]);
  }
  if (r.Reason == refusal::outOfRange) text += format(" from %d to %d", r.Low, r.High);
  return text;
}

// Ends with a line break because outcome() looks for "\nusage of prog\n" at the end of a refusal's
// text.
std::string sampleUsage(std::string_view program) {
  return format("usage of %s\n", program);
}

// The outcome as one line: the options and operands, "help", or the
// refusal's pieces; the texts for the streams are checked beside it.
std::string outcome(const commandLine<sample>& line) {
  // The three statuses that parseFlags gives: -1 to go on, 0 after a help request, 2 for a
  // refusal. A failed EXPECT in here marks the test as failed but still lets the string be
  // returned and compared.
  switch (line.ExitStatus) {
    case -1: {
      std::string text = format("text=%s count=%d on=%d checked=%s", line.Opts.Text,
                                line.Opts.Count, static_cast<int>(line.Opts.On), line.Opts.Checked);
      // Only the rows about it set the bounded count.
      if (line.Opts.Bounded != 0) text += format(" bounded=%d", line.Opts.Bounded);
      for (std::string_view operand : line.Operands) text += format(" [%s]", operand);
      return text;
    }
    case 0:
      // Holds only for sets that leave HelpOnStandardOutput false; with it true the listing would
      // be in OutText and ErrText would be empty.
      EXPECT_EQ(line.ErrText, "usage of prog\n");
      return "help";
    case 2:
      EXPECT_TRUE(line.ErrText.ends_with("\nusage of prog\n")) << line.ErrText;
      // Keeps the message without the listing: "undefined arg=-x name=x\nusage of prog\n" comes
      // back as "undefined arg=-x name=x".
      return line.ErrText.substr(0, line.ErrText.find('\n'));
  }
  return format("status %d", line.ExitStatus);
}

// Describes the final state, not the steps: "-on --on=false" gives this text too, since the switch
// ends where it began. It is a std::string so that a row can append " bounded=2" to it.
const std::string kNothingSet = "text= count=0 on=0 checked=";

// The grammar that every program's command line follows, whatever its words.
TEST(ParseFlags, FollowsTheGrammar) {
  const operands ignored = operands::ignored, refused = operands::refused,
                 anywhere = operands::anywhere;
  // The number rows turn on 9223372036854775808, one more than int64_t holds. Given to -bounded it
  // fails toCount but is all digits, so it counts as out of range; given to -count, which has no
  // bounds to report, it is a bad value. -bounded=-1 is malformed, because "-" is not a digit. In
  // "a -- -on --" the first "--" is dropped and the second is kept as an operand, as is -on.
  struct {
    const char* name;
    operands mode;
    std::vector<std::string_view> args;
    std::string want;
  } cases[] = {
      {"nothing", ignored, {}, kNothingSet},
      {"value in the next argument", ignored, {"-text", "v"}, "text=v count=0 on=0 checked="},
      {"two dashes and =", ignored, {"--text=v"}, "text=v count=0 on=0 checked="},
      {"value holding =", ignored, {"-text=a=b"}, "text=a=b count=0 on=0 checked="},
      {"next argument taken whatever it holds",
       ignored,
       {"-text", "-count"},
       "text=-count count=0 on=0 checked="},
      {"empty after =", ignored, {"-text=", "-checked="}, kNothingSet},
      {"later replaces earlier",
       ignored,
       {"-count", "1", "-count=2"},
       "text= count=2 on=0 checked="},
      {"a switch without a value", ignored, {"-on"}, "text= count=0 on=1 checked="},
      {"a switch set false", ignored, {"-on", "--on=false"}, kNothingSet},
      {"a switch takes no next argument",
       ignored,
       {"-on", "t", "-text", "v"},
       "text= count=0 on=1 checked="},
      {"a word ends the scan", ignored, {"x", "-text", "v"}, kNothingSet},
      {"a lone dash ends the scan", ignored, {"-", "-x"}, kNothingSet},
      {"an empty word ends the scan", ignored, {"", "-x"}, kNothingSet},
      {"double dash ends the scan and is dropped",
       ignored,
       {"-on", "--", "-text", "v"},
       "text= count=0 on=1 checked="},
      {"-h", ignored, {"-h"}, "help"},
      {"--help", ignored, {"--help"}, "help"},
      {"-help=x after options", ignored, {"-text", "v", "-help=x"}, "help"},
      {"help after a bad option is not reached", ignored, {"-x", "-h"}, "undefined arg=-x name=x"},
      {"undefined", ignored, {"-x"}, "undefined arg=-x name=x"},
      {"undefined with a value", ignored, {"--x=1"}, "undefined arg=--x=1 name=x"},
      {"names have case", ignored, {"-Text", "v"}, "undefined arg=-Text name=Text"},
      {"undefined even last", ignored, {"-text", "v", "-nope"}, "undefined arg=-nope name=nope"},
      {"missing value", ignored, {"-text"}, "needs value arg=-text name=text"},
      {"missing count", ignored, {"-on", "-count"}, "needs value arg=-count name=count"},
      {"three dashes", ignored, {"---text"}, "bad syntax arg=---text name="},
      {"no name before =", ignored, {"-=x"}, "bad syntax arg=-=x name="},
      {"two dashes then =", ignored, {"--=x"}, "bad syntax arg=--=x name="},
      {"a count of 0", ignored, {"-count=3", "-count", "0"}, kNothingSet},
      {"bad count",
       ignored,
       {"-count", "-1"},
       "bad value arg=-count name=count value=-1 kind=count"},
      {"empty count", ignored, {"-count="}, "bad value arg=-count= name=count value= kind=count"},
      {"count with a sign",
       ignored,
       {"-count", "+1"},
       "bad value arg=-count name=count value=+1 kind=count"},
      {"count with a unit",
       ignored,
       {"-count=5s"},
       "bad value arg=-count=5s name=count value=5s kind=count"},
      {"a bounded count at its bounds",
       ignored,
       {"-bounded", "2", "-count=1", "--bounded=10"},
       "text= count=1 on=0 checked= bounded=10"},
      {"a bounded count with leading zeros", ignored, {"-bounded=002"}, kNothingSet + " bounded=2"},
      {"below the range",
       ignored,
       {"-bounded", "1"},
       "out of range arg=-bounded name=bounded value=1 kind=count from 2 to 10"},
      {"above the range",
       ignored,
       {"-bounded=11"},
       "out of range arg=-bounded=11 name=bounded value=11 kind=count from 2 to 10"},
      {"past what a count holds, within a range",
       ignored,
       {"-bounded=9223372036854775808"},
       "out of range arg=-bounded=9223372036854775808 name=bounded value=9223372036854775808 "
       "kind=count from 2 to 10"},
      {"past what a count holds, without a range",
       ignored,
       {"-count=9223372036854775808"},
       "bad value arg=-count=9223372036854775808 name=count value=9223372036854775808 kind=count"},
      {"the greatest count, without a range",
       ignored,
       {"-count=9223372036854775807"},
       "text= count=9223372036854775807 on=0 checked="},
      {"a bounded count below 0 is malformed",
       ignored,
       {"-bounded=-1"},
       "bad value arg=-bounded=-1 name=bounded value=-1 kind=count"},
      {"a bounded count with a unit",
       ignored,
       {"-bounded", "5s"},
       "bad value arg=-bounded name=bounded value=5s kind=count"},
      {"an empty bounded count",
       ignored,
       {"-bounded="},
       "bad value arg=-bounded= name=bounded value= kind=count"},
      {"bad switch", ignored, {"-on=yes"}, "bad value arg=-on=yes name=on value=yes kind=switch"},
      {"a setter refuses",
       ignored,
       {"--checked", "bad"},
       "bad value arg=--checked name=checked value=bad kind=text"},
      {"faults in the order written",
       ignored,
       {"-count", "x", "-nope"},
       "bad value arg=-count name=count value=x kind=count"},
      {"refused: a word", refused, {"x"}, "stray arg=x name="},
      {"refused: a word after a switch", refused, {"-on", "x", "-count", "1"}, "stray arg=x name="},
      {"refused: a lone dash", refused, {"-"}, "stray arg=- name="},
      {"refused: a word after double dash", refused, {"--", "-on"}, "stray arg=-on name="},
      {"refused: double dash alone", refused, {"-on", "--"}, "text= count=0 on=1 checked="},
      {"refused: a value is no stray word",
       refused,
       {"-text", "x"},
       "text=x count=0 on=0 checked="},
      {"anywhere: operands among options",
       anywhere,
       {"a", "-on", "b", "-count=3", ""},
       "text= count=3 on=1 checked= [a] [b] []"},
      {"anywhere: a lone dash is an operand",
       anywhere,
       {"-", "-on"},
       "text= count=0 on=1 checked= [-]"},
      {"anywhere: operands after double dash",
       anywhere,
       {"a", "--", "-on", "--"},
       "text= count=0 on=0 checked= [a] [-on] [--]"},
      {"anywhere: double dash as a value",
       anywhere,
       {"-text", "--", "b"},
       "text=-- count=0 on=0 checked= [b]"},
      {"anywhere: faults still refused", anywhere, {"a", "-x"}, "undefined arg=-x name=x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row because the mode differs; everything else is the same throughout.
    const flagSet<sample> set{.Flags = kSampleFlags,
                              .Operands = c.mode,
                              .Message = everyPiece,
                              .Usage = sampleUsage,
                              .HelpOnStandardOutput = false};
    // Each row starts from a new sample, so no value carries over to the next. The operands in the
    // result are views into c.args, which outlives the comparison.
    EXPECT_EQ(outcome(parseFlags(set, sample{}, "prog", c.args)), c.want);
  }
}

// A switch takes these spellings of true and false and no other, whatever it
// was before.
TEST(ParseFlags, ASwitchTakesEachSpellingOfTrueAndFalse) {
  const flagSet<sample> set{.Flags = kSampleFlags,
                            .Operands = operands::ignored,
                            .Message = everyPiece,
                            .Usage = sampleUsage,
                            .HelpOnStandardOutput = false};
  struct {
    std::string value;
    std::string want;
  } cases[] = {
      {"1", "on"},          {"t", "on"},         {"T", "on"},        {"true", "on"},
      {"TRUE", "on"},       {"True", "on"},      {"0", "off"},       {"f", "off"},
      {"F", "off"},         {"false", "off"},    {"FALSE", "off"},   {"False", "off"},
      {"", "refused"},      {"tRUE", "refused"}, {"yes", "refused"}, {"2", "refused"},
      {"true ", "refused"},
  };
  for (const auto& c : cases) {
    // Both starting values are needed: a false spelling that was accepted but never stored would
    // pass from off, and a true one would pass from on.
    for (const bool before : {false, true}) {
      SCOPED_TRACE("-on=" + c.value + (before ? " after on" : " after off"));
      sample start;
      start.On = before;
      // Needs a name of its own, since args holds only a view of it; a temporary string would be
      // gone before parseFlags reads it.
      const std::string arg = "-on=" + c.value;
      const std::string_view args[] = {arg};
      const commandLine<sample> line = parseFlags(set, start, "prog", args);
      if (c.want == "refused") {
        // The empty value gives "value= kind=switch": "-on=" is refused as a bad value, not read
        // as a switch without a value.
        EXPECT_EQ(outcome(line),
                  format("bad value arg=%s name=on value=%s kind=switch", arg, c.value));
      } else {
        EXPECT_EQ(line.ExitStatus, -1);
        EXPECT_EQ(line.Opts.On, c.want == "on");
      }
    }
  }
}

// The options start from the program's defaults, the names of those set are
// kept as written, and the listing asked for goes to the stream the program
// names.
TEST(ParseFlags, StartsFromDefaultsAndSendsHelpWhereAsked) {
  // Not const, because the help stream is changed further down. No command line in this test is
  // refused, so goFlagMessage is never called.
  flagSet<sample> set{.Flags = kSampleFlags,
                      .Operands = operands::ignored,
                      .Message = goFlagMessage,
                      .Usage = sampleUsage,
                      .HelpOnStandardOutput = false};
  const char* const argv[] = {"./bin/prog", "-on", nullptr};
  // argc is 2, so the closing null is not read, and argv[0] is taken as the program's name and not
  // as an argument. Only -on is given: On becomes true while "d" and 4 remain from the start. The
  // fallback "x" goes unused because argv[0] is not null.
  const commandLine<sample> line = parseFlags(set, sample{"d", 4, false, ""}, 2, argv, "x");
  EXPECT_EQ(outcome(line), "text=d count=4 on=1 checked=");

  const std::string_view help[] = {"-h"};
  set.HelpOnStandardOutput = true;
  // The listing must land in one stream only, so the empty ErrText is checked as well as OutText.
  const commandLine<sample> onOut = parseFlags(set, sample{}, "prog", help);
  EXPECT_EQ(onOut.ExitStatus, 0);
  EXPECT_EQ(onOut.OutText, "usage of prog\n");
  EXPECT_EQ(onOut.ErrText, "");

  // Given takes its names from the flag table, so "--text=v" is recorded as "text". A name is
  // added each time a value is stored: "on" appears twice, and the 3 after -bounded is a value and
  // adds nothing.
  const std::string_view named[] = {"-on", "--text=v", "-on=false", "-bounded", "3"};
  EXPECT_EQ(parseFlags(set, sample{}, "prog", named).Given,
            (std::vector<std::string_view>{"on", "text", "on", "bounded"}));

  // With argc 0 the name is not looked at, and the argument loop, which starts at 1, does not run.
  const char* const bare[] = {nullptr};
  EXPECT_EQ(parseFlags(set, sample{}, 0, bare, "fallback").ExitStatus, -1);
  // Here argc is 1 but the name itself is null, the other way to reach the fallback. Building a
  // string_view from that null pointer would be undefined behaviour, hence the test for it in
  // parseFlags.
  const char* const unnamed[] = {nullptr, nullptr};
  EXPECT_EQ(parseFlags(set, sample{}, 1, unnamed, "fallback").ExitStatus, -1);
}

TEST(UsageListing, OnTwoLinesWithTheDefaultsThatAreSet) {
  // The values are chosen to show which defaults are listed: the quotes in Text must come out
  // escaped, and 7 and 5 appear for the counts. No default is expected for checked, whose target
  // is a setter and not a field, nor for on, though it is true.
  const sample defaults{"a \"b\"", 5, true, "c", 7};
  EXPECT_EQ(listingOnTwoLines<sample>("./prog", kSampleFlags, defaults),
            "Usage of ./prog:\n"
            "  -bounded int\n    \tx (default 7)\n"
            "  -checked string\n    \tx\n"
            "  -count int\n    \tx (default 5)\n"
            "  -on\n    \tx\n"
            "  -text string\n    \tx (default \"a \\\"b\\\"\")\n");
  // Zero counts and an empty text are expected to show no default at all.
  EXPECT_EQ(listingOnTwoLines<sample>("p", kSampleFlags, sample{}),
            "Usage of p:\n"
            "  -bounded int\n    \tx\n"
            "  -checked string\n    \tx\n"
            "  -count int\n    \tx\n"
            "  -on\n    \tx\n"
            "  -text string\n    \tx\n");
}

TEST(UsageListing, InColumnsWithASpaceAfterALongHead) {
  // The fourth member names the value in the listing; the switch leaves it empty, so its head is
  // just "-on".
  const flag<sample> rows[] = {
      {"on", &sample::On, "a switch"},
      {"text", &sample::Text, "a text", "VALUE"},
      {"count", &sample::Count, "a count", "N"},
  };
  // The texts start at column 12. "  -on" is 5 characters and gets 7 spaces, "  -count N" is 10
  // and gets 2. "  -text VALUE" is 13, already past the column, so a single space keeps head and
  // text apart.
  EXPECT_EQ(listingInColumns<sample>(rows, 12),
            "  -on       a switch\n"
            "  -text VALUE a text\n"
            "  -count N  a count\n");
}

}  // namespace
}  // namespace kyp::flags
