#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "kind_patterns.h"

namespace kyp::index {

// One bundle found for the index.
struct bundleEntry {
  const bundleKind* Kind = nullptr;
  std::string File;     // relative to the folder, "/" between elements
  std::string Version;  // the name between the kind's stem and its suffix
  std::string Date;     // from the name, else the modification time in UTC
  int64_t Release = 0;  // 1 for the oldest of its kind, increasing with the date
  int64_t Size = 0;
  std::string Sha256;
};

// The bundles in dir and its subfolders (regular files, or links to them,
// named as local bundles are; links to folders are not followed), each list
// in the order of its dates with the release numbers set. Fails, naming the
// file, where a name is not UTF-8, holds a control character, "?" or "#", or
// where two bundles of one kind would share a date; and where dir, a folder
// in it or a file can't be read, naming that one.
result<std::vector<bundleEntry>> findBundles(const std::string& dir);

// The index text for the entries: stable key order and layout, newline at the end.
std::string indexText(const std::vector<bundleEntry>& entries);

}  // namespace kyp::index
