#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/unique_fd.h"

namespace kyp {

// One bundle as a device update's record line gives it.
struct recordedBundle {
  std::string Kind;    // "hazard database" or "firmware"
  std::string File;    // its file name
  std::string Source;  // "local file", or the release's date
  int64_t Size = 0;
  std::string Sha256;  // 64 lower-case hex digits
  bool Sent = false;   // the device accepted it
};

// One device update as it ended, a line of the service record (-record).
struct serviceEntry {
  int Schema = 1;
  std::string Station;  // the station's version
  std::string Host;
  std::string Slot;
  std::optional<std::string> Label;
  std::optional<std::string> Device;  // its identity
  std::string Node;
  std::string Started;  // RFC 3339, UTC
  std::string Ended;
  std::string Result;                // "done", "failed", "skipped" or "stopped"
  std::optional<std::string> Error;  // failed: the reason; else none
  std::vector<recordedBundle> Bundles;
};

// The entry as one line of JSON, its line end included, the keys in the
// order of serviceEntry: {"schema": 1, "station", "host", "slot", "label"
// (or null), "device" (or null), "node", "started", "ended", "result",
// "error" (or null), "bundles": [{"kind", "file", "source", "size",
// "sha256", "sent"}]}.
std::string recordLine(const serviceEntry& entry);

// The service record: a file that only ever grows by whole lines.
class serviceRecord {
 public:
  // Opens path to append to, creating it (mode 0644 less the umask). Errors
  // read "open <path>: <reason>".
  static result<serviceRecord> open(const std::string& path);

  // Appends line with one write and syncs it to the disk before it returns,
  // so a crash loses at most the line being written and no reader of the
  // file ever sees two lines mixed. Where the file ends in a line cut short
  // (a crash, a full disk, a size limit), a line end goes before line in
  // the same write, so that the cut line costs only itself. Errors read
  // "write <path>: <reason>" (a short write among them) or "fsync <path>:
  // <reason>".
  error append(const std::string& line);

 private:
  bool endsMidLine() const;

  std::string path_;
  unique_fd fd_;
  // The same file open for reading its last byte; none where the record is
  // no regular file or may not be read.
  unique_fd tail_;
};

}  // namespace kyp
