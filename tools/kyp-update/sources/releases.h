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
