#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "minisign/key_id.h"

namespace kyp {

// The highest version of a signed index seen for each signing key, kept in a
// folder of its own so that a station that restarts still refuses an older
// index: one file per key, "<KEYID>.version" (the id's 16 hex digits, as key
// files name it), holding the version in decimal and a line feed. What the
// folder holds is read as hostile: a file that is no such number is an error
// naming it, never a fresh start.
class versionState {
 public:
  // The folder is made, with its missing parents, mode 0700, where it is
  // missing. Errors read "state: mkdir <path>: <reason>".
  static result<versionState> open(const std::string& dir);

  // The version recorded for id; nothing where none is. Errors read "state:
  // <file>: ..." (unreadable, or not a version).
  result<std::optional<uint64_t>> seen(const keyId& id) const;
  // Records version for id, atomically: a temporary file in the folder,
  // synced, renamed over the old one, and the folder synced; only a regular
  // file is replaced. Errors read "state: <file>: <what failed>: <reason>",
  // or "state: " and replaceableFile's error.
  error record(const keyId& id, uint64_t version) const;

  const std::string& dir() const { return dir_; }
  std::string fileOf(const keyId& id) const;

 private:
  explicit versionState(std::string dir) : dir_(std::move(dir)) {}
  std::string dir_;
};

// Where the state goes by default: /var/lib/kyp-station for root, else
// $XDG_STATE_HOME/kyp-station, or ~/.local/state/kyp-station where that is not
// set to an absolute path; "" where not even HOME tells.
std::string defaultStateDir();

}  // namespace kyp
