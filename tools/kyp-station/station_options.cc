/*
 * Turns the station's arguments into a stationCommandLine in two steps. The flag table drives the
 * parser, which fills the options or ends with a status and text, and a version request then takes
 * the place of what was parsed. checkStationOptions comes after that and looks at how the options
 * combine and at the file system. Both steps go by ExitStatus: a negative value lets the run go
 * on, and a line at 0 or more passes through untouched. The usage listing reads the same table and
 * defaults as the parser.
 */
#include "station_options.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "base/format.h"
#include "base/paths.h"
#include "base/replaceable_file.h"
#include "base/system_error.h"
#include "build_config.h"
#include "flags/usage_listing.h"

namespace kyp {
namespace {

// In byte order of the names, as the usage listing shows them.
const flags::flag<stationOptions> kFlags[] = {
    {"again", &stationOptions::Again, "update a device again when it is plugged in again"},
    {"dev", &stationOptions::Dev, "device directory with serial/by-path and serial/by-id"},
    {"dir", &stationOptions::Dir, "look for local bundles here (default: next to the station)"},
    {"jobs", flags::countIn(&stationOptions::Jobs, 0, 1024),
     "devices updated at once (default: no limit)"},
    {"json", &stationOptions::Json, "print events as JSON lines"},
    {"junit", &stationOptions::Junit, "with -report, print JUnit XML in place of CSV"},
    {"key", &stationOptions::Key,
     "trust only a releases.json signed by this minisign public key file"},
    {"labels", &stationOptions::Labels, "read the slots' labels from this file, LABEL SLOT a line"},
    {"log", &stationOptions::Log, "write one log file per device update into this directory"},
    {"metrics", &stationOptions::Metrics,
     "keep the counts for Prometheus in this file, replaced on every change"},
    {"offline", &stationOptions::Offline, "never download: every bundle must be a local file"},
    {"once", &stationOptions::Once, "end when no device is left to update"},
    {"record", &stationOptions::Record, "append a JSON line per device update to this file"},
    {"report", &stationOptions::Report,
     "print this record as CSV (or with -junit as JUnit XML) and do nothing else"},
    {"restart-wait", flags::countIn(&stationOptions::RestartWait, 1, 3600),
     "seconds a device may take to come back after a bundle, 1 to 3600"},
    {"state", &stationOptions::State,
     "with -key, keep the newest index version seen here (default: /var/lib/kyp-station for "
     "root, else $XDG_STATE_HOME/kyp-station)"},
    {"url", &stationOptions::Url, "update server"},
    {"version", &stationOptions::Version, "print the version and exit"},
    {"wait", flags::countIn(&stationOptions::Wait, 0, 86400),
     "with -once, seconds to wait for a first device"},
};

const flags::flagSet<stationOptions> kFlagSet = {
    .Flags = kFlags,
    .Operands = flags::operands::refused,
    .Message = flags::goFlagMessage,
    .Usage = stationUsage,
    .HelpOnStandardOutput = false,
};

// -version ends the run before anything else is looked at.
stationCommandLine versionAsked(stationCommandLine line) {
  // A parse that has already ended keeps its own result, so -version -jobs=x is still a bad
  // command line with status 2. -version=false leaves Version unset and the run goes on.
  if (line.ExitStatus >= 0 || !line.Opts.Version) return line;
  return flags::versionLine<stationOptions>("kyp-station", kVersion);
}

// Tells an option set on the command line from one left at its default, which the value can't:
// -wait=0 stores the same 0 as no -wait at all. The name comes without its dash.
bool given(const stationCommandLine& line, std::string_view name) {
  return std::find(line.Given.begin(), line.Given.end(), name) != line.Given.end();
}

// Why path is no directory to work in; "" where it is one.
std::string directoryProblem(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a directory passes and a dangling one is reported as missing.
  if (::stat(path.c_str(), &st) != 0) return describeErrno(errno);
  return S_ISDIR(st.st_mode) ? "" : "not a directory";
}

// Why a file to be written at path can't be; "" where it can. Looked at
// without creating anything, so that a run refused leaves nothing behind.
std::string fileProblem(const std::string& path) {
  const std::string dir = dirName(path);
  if (std::string problem = directoryProblem(dir); !problem.empty()) {
    return format("folder %s: %s", dir, problem);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a missing file may pass, since it can still be created. Any other failure is told, such
    // as a name too long for the file system.
    if (errno != ENOENT) return describeErrno(errno);
    return ::access(dir.c_str(), W_OK | X_OK) == 0 ? "" : describeErrno(errno);
  }
  if (S_ISDIR(st.st_mode)) return "is a directory";
  // A pipe or a socket would hold the station at its first line.
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return "is no file";
  return ::access(path.c_str(), W_OK) == 0 ? "" : describeErrno(errno);
}

// The first mistake of the options taken together; "" where there is none.
std::string optionsMistake(const stationCommandLine& line) {
  const stationOptions& o = line.Opts;
  // The option that depends on another is judged by being given, the one it needs by its value. So
  // -wait=0 alone is refused, and -once -once=false counts as no -once.
  if (given(line, "wait") && !o.Once) return "-wait needs -once";
  if (given(line, "state") && o.Key.empty()) return "-state needs -key";
  if (o.Junit && o.Report.empty()) return "-junit needs -report";
  for (const auto& [name, path] : {std::pair{"-record", &o.Record}, {"-metrics", &o.Metrics}}) {
    if (path->empty()) continue;
    // fileProblem lets a writable device through for both options; for -metrics it is the check
    // after this loop that refuses one.
    if (std::string problem = fileProblem(*path); !problem.empty()) {
      return format("%s %q: %s", name, *path, problem);
    }
  }
  // Replaced by a rename, which would take a device node away with it; the
  // record is only appended to, so a device will do for it.
  if (error err = o.Metrics.empty() ? error() : replaceableFile(o.Metrics)) {
    return format("-metrics: %v", err);
  }
  // An empty Dir is the default and stands for the place next to the executable, so what counts is
  // whether -dir was given. An explicit -dir= is checked as an empty path and refused.
  if (given(line, "dir")) {
    if (std::string problem = directoryProblem(o.Dir); !problem.empty()) {
      return format("-dir %q: %s", o.Dir, problem);
    }
  }
  if (std::string problem = directoryProblem(o.Dev); !problem.empty()) {
    return format("-dev %q: %s", o.Dev, problem);
  }
  if (std::string problem = o.Log.empty() ? "" : directoryProblem(o.Log); !problem.empty()) {
    return format("-log %q: %s", o.Log, problem);
  }
  return "";
}

}  // namespace

// The default of Url is set here and not in the struct, so a plain stationOptions names no server.
stationOptions defaultStationOptions() {
  stationOptions opts;
  opts.Url = kDefaultBaseUrl;
  return opts;
}

stationCommandLine parseStationArguments(std::string_view program,
                                         std::span<const std::string_view> args) {
  return versionAsked(flags::parseFlags(kFlagSet, defaultStationOptions(), program, args));
}

stationCommandLine parseStationCommandLine(int argc, const char* const* argv) {
  return versionAsked(
      flags::parseFlags(kFlagSet, defaultStationOptions(), argc, argv, "kyp-station"));
}

stationCommandLine checkStationOptions(stationCommandLine line) {
  if (line.ExitStatus >= 0) return line;
  const std::string mistake = optionsMistake(line);
  if (mistake.empty()) return line;
  // A fresh line drops the parsed options, so a refusal carries nothing but its status and its one
  // message.
  stationCommandLine refused;
  refused.ExitStatus = 2;
  refused.ErrText = "kyp-station: " + mistake + "\n";
  return refused;
}

std::string stationUsage(std::string_view program) {
  return flags::listingOnTwoLines<stationOptions>(program, kFlags, defaultStationOptions());
}

}  // namespace kyp
