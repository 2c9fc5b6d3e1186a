#include "station_options.h"

#include "build_config.h"
#include "flags/usage_listing.h"

namespace kyp {
namespace {

// In byte order of the names, as the usage listing shows them.
const flags::flag<stationOptions> kFlags[] = {
    {"again", &stationOptions::Again, "update a device again when it is plugged in again"},
    {"dev", &stationOptions::Dev, "device directory with serial/by-path and serial/by-id"},
    {"dir", &stationOptions::Dir, "look for local bundles here (default: next to the station)"},
    {"jobs", &stationOptions::Jobs, "devices updated at once (default: no limit)"},
    {"json", &stationOptions::Json, "print events as JSON lines"},
    {"log", &stationOptions::Log, "write one log file per device update into this directory"},
    {"once", &stationOptions::Once, "end when no device is left to update"},
    {"url", &stationOptions::Url, "update server"},
    {"wait", &stationOptions::Wait, "with -once, seconds to wait for a first device"},
};

const flags::flagSet<stationOptions> kFlagSet = {
    .Flags = kFlags,
    .Operands = flags::operands::refused,
    .Message = flags::goFlagMessage,
    .Usage = stationUsage,
    .HelpOnStandardOutput = false,
};

}  // namespace

stationOptions defaultStationOptions() {
  stationOptions opts;
  opts.Url = kDefaultBaseUrl;
  return opts;
}

stationCommandLine parseStationArguments(std::string_view program,
                                         std::span<const std::string_view> args) {
  return flags::parseFlags(kFlagSet, defaultStationOptions(), program, args);
}

stationCommandLine parseStationCommandLine(int argc, const char* const* argv) {
  return flags::parseFlags(kFlagSet, defaultStationOptions(), argc, argv, "kyp-station");
}

std::string stationUsage(std::string_view program) {
  return flags::listingOnTwoLines<stationOptions>(program, kFlags, defaultStationOptions());
}

}  // namespace kyp
