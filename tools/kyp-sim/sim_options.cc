/*
 * Turns the command line into a simOptions. The table ties each option to a field or to a function
 * that stores the value and returns whether it is acceptable, and flags::parseFlags applies it to
 * the arguments. A negative ExitStatus in the outcome means the simulator should run; only then do
 * the checks for -version and for the -save directory follow, in that order.
 */
#include "sim_options.h"

#include <cerrno>

#include <sys/stat.h>

#include "base/format.h"
#include "base/system_error.h"
#include "build_config.h"
#include "flags/usage_listing.h"

namespace kyp::sim {
namespace {

// A path or a name: never empty.
template <std::string simOptions::*field>
bool nonEmpty(simOptions& o, std::string_view v) {
  // Stored before the check, so an empty value overwrites the field too; the return value alone
  // tells whether it was acceptable.
  o.*field = v;
  return !v.empty();
}

// The field is a template argument, so one body serves each option that takes a duration, and
// endless can build on it as well.
template <std::chrono::milliseconds simOptions::*field>
bool milliseconds(simOptions& o, std::string_view v) {
  int64_t ms = 0;
  // Parsed into a local first: a value that toCount refuses leaves the field as it was.
  if (!flags::toCount(v, ms)) return false;
  o.*field = std::chrono::milliseconds(ms);
  return true;
}

// Stricter than milliseconds, which has no lower bound of its own: "250" stores 250 ms and passes,
// while "0" is stored but then fails the count check. The word "forever" is caught before any
// number is parsed.
bool endless(simOptions& o, std::string_view v) {
  if (v == "forever") {
    o.Endless = kForever;
    return true;
  }
  return milliseconds<&simOptions::Endless>(o, v) && o.Endless.count() > 0;
}

// The form of the value picks the field: "header" puts 1 in UnplugAtHeader and "header:3" puts 3
// there, "accept" sets UnplugAtAcceptance, and a bare number such as "4096" goes to UnplugAfter.
// No branch resets the fields of the others.
bool unplug(simOptions& o, std::string_view v) {
  // The assignment yields the stored 1, so this both sets the field and accepts the value.
  if (v == "header") return (o.UnplugAtHeader = 1) > 0;
  if (v.starts_with("header:")) {
    // Skips the seven characters of "header:". Headers count from 1, so "header:0" is refused.
    return flags::toCount(v.substr(7), o.UnplugAtHeader) && o.UnplugAtHeader > 0;
  }
  if (v == "accept") return o.UnplugAtAcceptance = true;
  return flags::toCount(v, o.UnplugAfter);
}

// clang-format off
const flags::flag<simOptions> kFlags[] = {
    {"link", nonEmpty<&simOptions::Link>,
     "also make PATH a symbolic link to the device side (removed on exit)", "PATH"},
    {"log", nonEmpty<&simOptions::Log>,
     "log each event as a line: monotonic seconds, event, detail", "FILE"},
    {"save", nonEmpty<&simOptions::SaveDir>,
     "save the bundle of upload N as DIR/bundle-N.bin (N from 1)", "DIR"},
    {"baud", &simOptions::Baud,
     "pace the link at N baud, 10 bit times a byte (default: full speed)", "N"},
    {"delay", milliseconds<&simOptions::Delay>, "wait MS milliseconds before each answer", "MS"},
    {"banner", &simOptions::Banner,
     "send N start-up lines at power-on and after each restart", "N"},
    {"crlf", &simOptions::Crlf, "end lines with CR LF"},
    {"blanks", &simOptions::Blanks,
     "put white space around lines and a blank line before each answer"},
    {"reject", &simOptions::Reject, "answer the first K headers with #KYPERR", "K"},
    {"reject-bundle", &simOptions::RejectBundle,
     "answer #KYPERR in place of #KYPOK at acceptance"},
    {"message", &simOptions::Message, "the #KYPERR message (default \"flash full\")", "TEXT"},
    {"note", &simOptions::Note, "the #KYPOK note (default: \"<size> bytes\")", "TEXT"},
    {"chatty", &simOptions::Chatty, "send a status line every second and never get ready"},
    {"silent", &simOptions::Silent, "answer nothing at all"},
    {"endless", endless,
     "answer each header with a line that runs on for MS milliseconds before "
     "its line end (MS=forever: never ends), and never get ready", "MS"},
    {"unplug", unplug,
     "close the device side at the first header (WHEN=header), at header N "
     "(header:N, those before it unanswered), after WHEN data bytes, or after "
     "the last data byte instead of the answer (accept)", "WHEN"},
    {"tree", nonEmpty<&simOptions::Tree>,
     "make links DIR/serial/by-path/SLOT and DIR/serial/by-id/ID to the device side", "DIR"},
    {"slot", nonEmpty<&simOptions::Slot>,
     "the by-path link's name under -tree (default \"usb-0:1\")", "NAME"},
    {"id", &simOptions::Id, "the by-id link's name under -tree (default: none)", "NAME"},
    {"come-back", milliseconds<&simOptions::ComeBack>,
     "after each accepted bundle go away and come back as a new node, its "
     "links re-pointed, MS milliseconds later", "MS"},
    {"come-back-as", &simOptions::ComeBackAs, "come back with this by-id name instead", "ID"},
    {"version", &simOptions::Version, "print the version and exit"},
};
// clang-format on

std::string usage(std::string_view) {
  return "Usage: kyp-sim [options]\n"
         "Simulates a KYP on a fresh pseudo-terminal and prints the path of its device side.\n" +
         flags::listingInColumns<simOptions>(kFlags, 20);
}

std::string refusalText(const flags::refusal& why) {
  // Both undefined and badSyntax break out to the message after the switch, so that the function
  // returns text for every reason.
  switch (why.Reason) {
    case flags::refusal::stray:
      return format("kyp-sim: unexpected argument %q", why.Arg);
    case flags::refusal::needsValue:
      return format("kyp-sim: option -%s needs a value", why.Name);
    case flags::refusal::badValue:
    case flags::refusal::outOfRange:
      return format("kyp-sim: bad value %q for -%s", why.Value, why.Name);
    case flags::refusal::badSyntax:
    case flags::refusal::undefined:
      break;
  }
  return format("kyp-sim: unknown option %q", why.Arg);
}

const flags::flagSet<simOptions> kFlagSet = {
    .Flags = kFlags,
    .Operands = flags::operands::refused,
    .Message = refusalText,
    .Usage = usage,
    .HelpOnStandardOutput = true,
};

// Why dir can't take the saved bundles; "" where it can. Found out now
// rather than at the first upload, whose bundle would be lost.
std::string saveDirProblem(const std::string& dir) {
  struct stat st {};
  // stat follows symbolic links, so a link to a directory is accepted.
  if (::stat(dir.c_str(), &st) != 0) return describeErrno(errno);
  return S_ISDIR(st.st_mode) ? "" : "not a directory";
}

}  // namespace

simCommandLine parseSimOptions(std::span<const std::string_view> args) {
  simCommandLine line = flags::parseFlags(kFlagSet, simOptions{}, "kyp-sim", args);
  // Tested before the directory, so -version still answers when -save names a bad one. A line that
  // already has an exit status keeps it.
  if (line.ExitStatus < 0 && line.Opts.Version) {
    return flags::versionLine<simOptions>("kyp-sim", kVersion);
  }
  // The empty SaveDir has to leave here, since stat fails on an empty path and would turn a run
  // without -save into a refusal.
  if (line.ExitStatus >= 0 || line.Opts.SaveDir.empty()) return line;
  const std::string problem = saveDirProblem(line.Opts.SaveDir);
  if (problem.empty()) return line;
  return flags::refusedLine(kFlagSet, "kyp-sim",
                            format("kyp-sim: -save %q: %s", line.Opts.SaveDir, problem));
}

}  // namespace kyp::sim
