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
  // What the modification time gave the date: nothing, all of it, or the
  // time of day where another bundle of the kind shares the day in its name.
  enum class byTime { none, whole, timeOfDay } ByTime = byTime::none;
  int64_t Modified = 0;  // seconds since 1970
  int64_t Release = 0;   // 1 for the oldest of its kind, increasing with the date
  int64_t Size = 0;
  std::string Sha256;
};

// The bundles in dir and its subfolders (regular files, or links to them,
// named as local bundles are; links to folders are not followed), each list
// in the order of its dates with the release numbers set. Bundles of one
// kind that share the day in their names are dated to the second, their
// time of day from their modification times, so that a fix published on the
// day of a release follows it. Fails where dir holds no bundle; naming the
// file, where a name is not UTF-8, holds a control character, "?", "#" or
// "%", or where two bundles of one kind would still share a date; and where
// dir, a folder in it or a file can't be read, naming that one.
result<std::vector<bundleEntry>> findBundles(const std::string& dir);

// One line for each entry whose date comes from its modification time, in
// whole or its time of day; "" for none.
std::string timeDatedNotes(const std::vector<bundleEntry>& entries);

// The index text for the entries: stable key order and layout, newline at the end.
std::string indexText(const std::vector<bundleEntry>& entries);

}  // namespace kyp::index
