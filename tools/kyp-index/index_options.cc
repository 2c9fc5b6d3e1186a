/*
 * Turns the arguments into an indexOptions or a finished outcome. parseIndexArguments picks the
 * command from the first argument, hands the rest to flags::parseFlags with that command's flag
 * set, and settle then checks the operands and the options that clash. Sign has a table of its
 * own, while make, check and keygen share one, so settle must refuse check's options for make and
 * keygen. ExitStatus steers the path: at zero or above the line is finished, by help, the version
 * or a refusal, and is returned as it stands; below zero it goes on to settle.
 */
#include "index_options.h"

#include <cstdint>

#include "base/format.h"
#include "build_config.h"
#include "flags/usage_listing.h"

namespace kyp::index {
namespace {

// A folder or an address: never empty.
template <std::string indexOptions::*field>
bool nonEmpty(indexOptions& o, std::string_view v) {
  // Stored before the test, so an empty value reaches the field too; it is the false returned that
  // gets "-root=" refused.
  o.*field = v;
  return !v.empty();
}

// clang-format off
const flags::flag<indexOptions> kFlags[] = {
    {"key", nonEmpty<&indexOptions::Key>,
     "also verify FILE.minisig (with -url and no FILE, BASE/releases/releases.json.minisig)\n"
     "              against the public key file PUB", "PUB"},
    {"json", &indexOptions::Json,
     "print one JSON object: the picks, the findings and their counts"},
    {"root", nonEmpty<&indexOptions::Root>,
     "also check each listed file against DIR/releases/ (presence, size, sha256)", "DIR"},
    {"strict", &indexOptions::Strict, "fail on warnings too"},
    {"url", nonEmpty<&indexOptions::Url>,
     "fetch each listed file from BASE/releases/ (status, size, sha256);\n"
     "              without FILE, read BASE/releases/releases.json", "BASE"},
    {"version", &indexOptions::Version, "print the version and exit"},
};
// sign's own options: its -version takes the version to sign.
const flags::flag<indexOptions> kSignFlags[] = {
    {"expires", flags::countIn(&indexOptions::ExpiresDays, 1, 3650),
     "days until the signature expires (default 90)", "DAYS"},
    {"key", nonEmpty<&indexOptions::Key>, "the secret key file", "NAME.key"},
    {"version", flags::countIn(&indexOptions::SignVersion, 1, INT64_MAX),
     "the version to sign, above the last one (default: the time)", "N"},
};
// clang-format on

std::string refusalText(const flags::refusal& why) {
  switch (why.Reason) {
    case flags::refusal::needsValue:
      return format("kyp-index: -%s needs a value", why.Name);
    case flags::refusal::badValue:
      // "-json=yes" ends here, although a switch does take "-json=false".
      if (why.Kind == flags::kind::toggle) return format("kyp-index: -%s takes no value", why.Name);
      if (why.Kind == flags::kind::count) {
        return format("kyp-index: -%s needs a whole number, not %q", why.Name, why.Value);
      }
      // What remains are the options set through nonEmpty, which turns down an empty value.
      return format("kyp-index: -%s needs a value", why.Name);
    case flags::refusal::outOfRange:
      return format("kyp-index: -%s %q: out of range (%d to %d)", why.Name, why.Value, why.Low,
                    why.High);
    // These three share the answer below, which quotes the whole argument, dashes included:
    // "---json" has no valid name to show.
    case flags::refusal::badSyntax:
    case flags::refusal::undefined:
    case flags::refusal::stray:
      break;
  }
  return format("kyp-index: unknown option %q", why.Arg);
}

const flags::flagSet<indexOptions> kFlagSet = {
    .Flags = kFlags,
    .Operands = flags::operands::anywhere,
    .Message = refusalText,
    .Usage = [](std::string_view) { return indexUsage(); },
    .HelpOnStandardOutput = true,
};

const flags::flagSet<indexOptions> kSignFlagSet = {
    .Flags = kSignFlags,
    .Operands = flags::operands::anywhere,
    .Message = refusalText,
    .Usage = [](std::string_view) { return indexUsage(); },
    .HelpOnStandardOutput = true,
};

// Serves sign's faults as well, though it passes kFlagSet: both sets print the same usage listing.
indexCommandLine bad(const std::string& message) {
  return flags::refusedLine(kFlagSet, "kyp-index", "kyp-index: " + message);
}

bool isHelp(std::string_view arg) {
  return arg == "-h" || arg == "-help" || arg == "--h" || arg == "--help";
}

// Matches the bare spellings alone: "-version=1" as the first argument is refused as an unknown
// command.
bool isVersion(std::string_view arg) {
  return arg == "-version" || arg == "--version";
}

indexCommandLine versionLine() {
  return flags::versionLine<indexOptions>("kyp-index", kVersion);
}

// Goes by the values, not by what was typed: "-json=false" leaves Json false and so counts as not
// given. Version needs no test, since parseIndexArguments acts on it before settle. A new option
// for check in kFlags has to be added here, or make and keygen would accept it silently.
bool checkOptionsGiven(const indexOptions& o) {
  return o.Json || o.Strict || !o.Root.empty() || !o.Url.empty() || !o.Key.empty();
}

indexCommandLine settleKeygen(indexCommandLine line) {
  if (line.Operands.size() != 1) return bad("keygen takes one NAME: kyp-index keygen NAME");
  if (checkOptionsGiven(line.Opts)) return bad("keygen takes no options");
  line.Opts.KeyName = line.Operands[0];
  return line;
}

indexCommandLine settleSign(indexCommandLine line) {
  // No call of checkOptionsGiven: kSignFlagSet doesn't know check's other options, and Key, which
  // that function counts, is required here.
  if (line.Operands.size() != 1 || line.Opts.Key.empty()) {
    return bad("sign takes a key and one FILE: kyp-index sign -key NAME.key FILE");
  }
  line.Opts.File = line.Operands[0];
  return line;
}

// The operands' count and meaning for the command chosen.
indexCommandLine settle(indexCommandLine line) {
  // Both names refer into line: what is set through o is in the line returned, and neither may be
  // used once line has been moved from.
  indexOptions& o = line.Opts;
  const std::vector<std::string_view>& operands = line.Operands;
  if (o.Command == indexOptions::keygen) return settleKeygen(std::move(line));
  if (o.Command == indexOptions::sign) return settleSign(std::move(line));
  if (o.Command == indexOptions::make) {
    if (operands.size() != 1) return bad("make takes one folder: kyp-index make DIR");
    if (checkOptionsGiven(o)) return bad("make takes no options");
    o.Dir = operands[0];
    return line;
  }
  // Quotes the second operand, the first one too many.
  if (operands.size() > 1) return bad(format("check takes one FILE, not %q", operands[1]));
  if (!o.Root.empty() && !o.Url.empty()) return bad("-root and -url exclude each other");
  if (!operands.empty()) o.File = operands[0];
  // With -url alone File stays empty, which stands for the server's own index,
  // BASE/releases/releases.json; the local default applies only without -url.
  if (o.File.empty() && o.Url.empty()) o.File = "releases.json";
  if (!o.Key.empty() && o.File == "-") {
    return bad("-key needs FILE or -url: standard input has no signature beside it");
  }
  return line;
}

}  // namespace

indexCommandLine parseIndexArguments(const std::vector<std::string_view>& args) {
  // Has to come first, as the tests after it read args[0].
  if (args.empty()) return bad("no command given");
  if (isHelp(args[0])) return flags::helpLine(kFlagSet, "kyp-index");
  if (isVersion(args[0])) return versionLine();
  // Command starts out as check, so the chain below sets nothing for it and its last branch only
  // turns away unknown names.
  indexOptions start;
  if (args[0] == "make") {
    start.Command = indexOptions::make;
  } else if (args[0] == "keygen") {
    start.Command = indexOptions::keygen;
  } else if (args[0] == "sign") {
    start.Command = indexOptions::sign;
  } else if (args[0] != "check") {
    return bad(format("unknown command %q", args[0]));
  }
  const auto& flagSet = start.Command == indexOptions::sign ? kSignFlagSet : kFlagSet;
  // start supplies the initial values, so the command chosen above is kept in line.Opts;
  // subspan(1) leaves out the command's name.
  indexCommandLine line =
      flags::parseFlags(flagSet, start, "kyp-index", std::span(args).subspan(1));
  if (line.ExitStatus >= 0) return line;
  // Before settle, so that "check a b -version" prints the version instead of refusing the second
  // file. Sign never gets here with Version set, as its -version fills SignVersion.
  if (line.Opts.Version) return versionLine();
  return settle(std::move(line));
}

// 14 is the column where the descriptions start: "  -version" takes 10 and four blanks follow. The
// second lines of descriptions in kFlags begin with 14 blanks written by hand, so the number and
// those blanks must change together.
std::string indexUsage() {
  return "Usage: kyp-index make DIR\n"
         "       kyp-index check [-root DIR | -url BASE] [-key PUB] [-json] [-strict] [FILE]\n"
         "       kyp-index keygen NAME\n"
         "       kyp-index sign -key NAME.key [-version N] [-expires DAYS] FILE\n"
         "       kyp-index -version\n"
         "make writes a releases.json for the bundles in DIR to standard output.\n"
         "check reads FILE (default releases.json; - for standard input) and shows what an\n"
         "updater picks from it, then each finding.\n" +
         flags::listingInColumns<indexOptions>(kFlags, 14) +
         "keygen writes the key pair NAME.pub and NAME.key (never over existing files).\n"
         "sign writes FILE.minisig, signed by NAME.key:\n" +
         flags::listingInColumns<indexOptions>(kSignFlags, 14);
}

}  // namespace kyp::index
