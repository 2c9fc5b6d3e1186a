#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyp {

// One published update, as the release index lists it.
struct release {
  std::string Version;  // "version"
  int64_t Release = 0;  // "release"
  std::string Date;     // "date": the one key by which newest chooses
  std::string File;     // "file": relative to <base URL>/releases/
  // What the index says of the file, for those that check it: never an error,
  // a value of another type counts as absent.
  int64_t Size = -1;   // "size", where an integer; -1 for none
  std::string Sha256;  // "sha256", where a string: its first 65 bytes at most
};

// The release index, releases.json.
struct releases {
  std::vector<release> Firmware;  // "firmware"
  std::vector<release> Database;  // "database"
};

// The element with the greatest Date in byte order, the first of equal ones;
// nullptr for an empty list.
const release* newest(const std::vector<release>& list);

}  // namespace kyp
