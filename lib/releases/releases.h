#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "releases/file_check.h"

namespace kyp {

// One published update, as the release index lists it.
struct release {
  std::string Version;  // "version"
  int64_t Release = 0;  // "release"
  std::string Date;     // "date": the one key by which newest chooses
  std::string File;     // "file": relative to <base URL>/releases/
  // What the index says of the file ("size", "sha256"), for those that check
  // it: never an error, a value of another type is noted as malformed rather
  // than kept, and of a digest only its first 65 bytes are kept.
  fileCheck Check;
};

// The release index, releases.json.
struct releases {
  std::vector<release> Firmware;  // "firmware"
  std::vector<release> Database;  // "database"
};

// How two dates of releases compare, as the pick of the newest goes by:
// byte by byte, as unsigned bytes; below 0 where a is older than b, 0 where
// they tie.
inline int dateOrder(std::string_view a, std::string_view b) {
  return a.compare(b);
}

// The element with the greatest Date by dateOrder, the first of equal ones;
// nullptr for an empty list.
const release* newest(const std::vector<release>& list);

}  // namespace kyp
