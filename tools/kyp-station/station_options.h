#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "flags/flag_set.h"

namespace kyp {

// The station's command line.
struct stationOptions {
  std::string Dev = "/dev";  // -dev: holds serial/by-path and serial/by-id
  std::string Dir;           // -dir: local bundles here; "" for next to the executable
  std::string Url;           // -url: the update server's base URL
  std::string Log;           // -log: one file per device update here; "" for none
  std::string Labels;        // -labels: the slots' labels, "LABEL SLOT" a line; "" for none
  std::string Record;        // -record: a JSON line per device update appended here; "" for none
  std::string Metrics;       // -metrics: the counts for Prometheus written here; "" for none
  std::string Report;        // -report: print this record as CSV and do nothing else
  bool Junit = false;        // -junit: with -report, JUnit XML in place of CSV
  int64_t Jobs = 0;          // -jobs: devices updated at once; 0 for no limit
  int64_t Wait = 0;          // -wait: with -once, seconds to wait for a first device
  bool Json = false;         // -json: events as JSON lines
  bool Once = false;         // -once: end when no device is left to do
  bool Again = false;        // -again: a device plugged in again is updated again
  int64_t RestartWait = 30;  // -restart-wait: seconds for a device to come back after a bundle
  bool Offline = false;      // -offline: never download; every kind must have a local bundle
  std::string Key;           // -key: the minisign public key file the index must be signed by
  std::string State;         // -state: the newest index versions seen; "" for the default
  bool Version = false;      // -version: print the version and nothing else
};

// What argv comes to: the options, or the usage listing for standard error
// and the status to end with (0 after a help request, 2 for a bad command
// line, whose message precedes the listing).
using stationCommandLine = flags::commandLine<stationOptions>;

stationOptions defaultStationOptions();

// kyp-update's conventions: options up to the first argument that is not one
// ("-", "--" and anything not beginning with "-" stop the scan), one or two
// dashes, values after "=" or in the next argument; a switch takes no next
// argument but may be written -json=false. A word after the options is
// refused, and so is a count outside its range. -version gives
// "kyp-station <version>" for standard output and status 0. Prints nothing
// and never ends the process.
stationCommandLine parseStationArguments(std::string_view program,
                                         std::span<const std::string_view> args);
stationCommandLine parseStationCommandLine(int argc, const char* const* argv);

// What the options parsed come to together and on this machine: line as it
// is, or status 2 with one line for standard error naming the mistake (-wait
// without -once; -junit without -report; -state without -key; a -dir, -dev
// or -log that is no directory; a -record or -metrics file that can't be
// written: its folder missing or no folder, the file a folder or not
// writable; a -metrics file that is there and no regular file). A line that
// already ends the process is handed back as it is.
stationCommandLine checkStationOptions(stationCommandLine line);

// The usage listing for the program's name as it was invoked.
std::string stationUsage(std::string_view program);

}  // namespace kyp
