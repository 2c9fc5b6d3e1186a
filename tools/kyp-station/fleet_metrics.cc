/*
 * Renders the station's counts as Prometheus text and puts such a text on disk. metricsText builds
 * the whole text in memory from the counts it is given, and replaceFile swaps it in under the
 * final name in one step, so the two share no state and a reader doesn't meet a half-written file.
 */
#include "fleet_metrics.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "base/write_all.h"

namespace kyp {
namespace {

std::string head(const char* name, const char* type, const char* help) {
  return std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// The name may carry its labels in braces, already escaped by the caller.
std::string sample(const std::string& name, int64_t value) {
  return name + " " + std::to_string(value) + "\n";
}

}  // namespace

std::string metricsLabelValue(const std::string& value) {
  std::string escaped;
  for (const char c : value) {
    // The backslash needs escaping as well, or a value holding a backslash and an "n" would read
    // back as a line end. A quote left alone would close the label early: 1"} 9 becomes 1\"} 9.
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '"') {
      escaped += "\\\"";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string metricsText(const fleetCounts& c, const std::string& version) {
  std::string text =
      head("kyp_station_devices_total", "counter", "Device updates ended, by their result.");
  // The four results are samples of one metric, told apart by their label, so they share a single
  // HELP and TYPE.
  text += sample("kyp_station_devices_total{result=\"done\"}", c.Done);
  text += sample("kyp_station_devices_total{result=\"failed\"}", c.Failed);
  text += sample("kyp_station_devices_total{result=\"skipped\"}", c.Skipped);
  text += sample("kyp_station_devices_total{result=\"stopped\"}", c.Stopped);
  text += head("kyp_station_devices_active", "gauge", "Device updates begun and not yet ended.");
  text += sample("kyp_station_devices_active", c.Active);
  text += head("kyp_station_bytes_sent_total", "counter",
               "Bytes of the bundles that devices accepted.");
  text += sample("kyp_station_bytes_sent_total", c.BytesSent);
  text += head("kyp_station_last_done_timestamp_seconds", "gauge",
               "When the last device update ended done, 0 before the first.");
  text += sample("kyp_station_last_done_timestamp_seconds", c.LastDone);
  text += head("kyp_station_info", "gauge", "The station's version.");
  // The value is a constant 1; what this metric has to tell is in its label.
  text += sample("kyp_station_info{version=\"" + metricsLabelValue(version) + "\"}", 1);
  return text;
}

error replaceFile(const std::string& path, const std::string& text) {
  // Beside the file, so the rename stays on its file system; the textfile
  // collector reads only names ending ".prom", which this one doesn't.
  const std::string temporary = path + ".tmp";
  // O_TRUNC empties a temporary file left by an earlier run, and O_NOFOLLOW makes the open fail
  // where that name is a symbolic link, instead of writing to the link's target.
  unique_fd fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.valid()) return errorf("open %s: %s", temporary, describeErrno(errno));
  if (error err = writeAll(fd.get(), text)) return errorf("write %s: %v", temporary, err);
  // The sync comes before the rename: otherwise a crash could leave the final name on a file whose
  // contents never reached the disk.
  if (::fsync(fd.get()) != 0) return errorf("fsync %s: %s", temporary, describeErrno(errno));
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    // unlink may overwrite errno, so the rename's reason is kept first.
    const int saved = errno;
    ::unlink(temporary.c_str());
    return errorf("rename %s: %s", temporary, describeErrno(saved));
  }
  return {};
}

}  // namespace kyp
