#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "releases/releases.h"

namespace kyp {

// What the release index says a release file must be, where it says it: the
// keys "size" (an integer) and "sha256" (64 hex digits) of a release object.
struct fileCheck {
  std::optional<int64_t> Size;
  std::string Sha256;  // lower-case hex; "" where the index gives none
};

// What the index says of the release's file: its "size" where it is an
// integer of 0 or more, its "sha256" where it is 64 hex digits; any other
// value counts as absent.
fileCheck checkOf(const release& r);

// Compares the file at path against check. The error names the file by
// displayName: "<name>: size <actual>, the index says <expected>" or
// "<name>: sha256 <actual>, the index says <expected>".
error verifyFile(const std::string& path, const std::string& displayName, const fileCheck& check);

}  // namespace kyp
