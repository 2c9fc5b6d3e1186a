#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/unique_fd.h"
#include "station_event.h"

namespace kyp {

// A bundle as the head of a log names it.
struct loggedBundle {
  std::string Kind;    // "hazard database" or "firmware"
  std::string File;    // its file name, unescaped
  std::string Source;  // "local file", or the release's date
  int64_t Size = 0;
  std::string Sha256;  // 64 hex digits
};

// Who and what a device's log is about, written at its top.
struct logHead {
  std::string Host;  // hostName()
  std::string Slot;
  std::string Label;                    // the slot's name on the bench; "" for none
  std::optional<std::string> Identity;  // where the device has one
  std::string Node;
  std::vector<loggedBundle> Bundles;
};

// The file name of a log begun at start for the device on who (its slot's
// label, else the slot): "20261215T161127.123Z-<who>-<identity or unknown>.log",
// each byte outside [A-Za-z0-9._:+-] as "_". A second attempt and later ones
// carry "-<attempt>" before ".log". A name longer than a directory entry may
// be (255 bytes) is cut and carries "~" and 12 hex digits of the whole
// name's SHA-256, so that two long names stay apart.
std::string logFileName(std::chrono::system_clock::time_point start, std::string_view who,
                        const std::optional<std::string>& identity, int attempt = 1);

// This machine's name, as the head names it; "unknown" where it has none.
std::string hostName();

// One line of a log: the RFC 3339 time, a space, text and the line end.
std::string logLine(std::chrono::system_clock::time_point at, std::string_view text);

// The head's lines without times: the station's version, the host, the
// slot, its label where there is one, the device, its node and each bundle
// with its size and digest; outside texts escaped.
std::vector<std::string> headLines(const logHead& head);

// The last line of a log for an outcome event: "done", "failed: <error>",
// "aborted during <kind> at <n>%" for a device cut off by the second stop
// signal, "skipped: <reason>", "stopped before its update began"; "" for
// any other event.
std::string outcomeLine(const stationEvent& event);

// The log of one device update (-log): its head, then what became of each
// bundle, progress in steps of 10 percent, and its outcome last, every line
// stamped with its time. Without a directory it writes nothing.
class deviceLog {
 public:
  deviceLog() = default;
  // Creates a file of its own in dir (mode 0666 less the umask; never one
  // that exists, taking the next attempt's name instead) and writes the
  // head. "" for no log. Errors read "open <path>: <reason>" or "write
  // <path>: <reason>".
  static result<deviceLog> open(const std::string& dir, const logHead& head,
                                std::chrono::system_clock::time_point start);

  // Writes one line stamped with the time now; "write <path>: <reason>".
  error line(std::string_view text);

 private:
  error put(const std::string& bytes);

  unique_fd fd_;
  std::string path_;
};

}  // namespace kyp
