/*
 * Keeps the options in one table that the parser and the usage listing both read. Both also start
 * from defaultOptions, so the default shown for -url is the one a run without -url gets.
 */
#include "options.h"

#include "build_config.h"
#include "flags/usage_listing.h"

namespace kyp {
namespace {

// In byte order of the names, as the usage listing shows them.
const flags::flag<options> kFlags[] = {
    {"file", &options::file, "send a local bundle instead of downloading"},
    {"port", &options::port, "serial port (default: auto-detect)"},
    {"url", &options::url, "update server"},
};

// Words after the options raise no error, and a help request's text lands in ErrText, with status
// 0.
const flags::flagSet<options> kFlagSet = {
    .Flags = kFlags,
    .Operands = flags::operands::ignored,
    .Message = flags::goFlagMessage,
    .Usage = usageListing,
    .HelpOnStandardOutput = false,
};

options defaultOptions() {
  return options{.port = "", .file = "", .url = kDefaultBaseUrl};
}

}  // namespace

commandLine parseCommandLine(int argc, const char* const* argv) {
  return flags::parseFlags(kFlagSet, defaultOptions(), argc, argv, "kyp-update");
}

std::string usageListing(std::string_view program) {
  return flags::listingOnTwoLines<options>(program, kFlags, defaultOptions());
}

}  // namespace kyp
