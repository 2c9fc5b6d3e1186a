#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kyp {

// What the release index says a release file must be, where it says it: the
// keys "size" (an integer) and "sha256" (64 hex digits) of a release object.
struct fileCheck {
  std::optional<int64_t> Size;
  std::string Sha256;  // lower-case hex; "" where the index gives none
};

// The checks of every release in the index, by the release's "file". Releases
// without a file, or without either key, have none; a value of another type
// or form counts as absent. An index that isn't JSON gives no checks: reading
// it is the release reader's business and its error is the one to show.
using fileChecks = std::map<std::string, fileCheck>;
fileChecks readFileChecks(std::string_view indexBody);

// Compares the file at path against check. The error names the file by
// displayName: "<name>: size <actual>, the index says <expected>" or
// "<name>: sha256 <actual>, the index says <expected>".
error verifyFile(const std::string& path, const std::string& displayName, const fileCheck& check);

}  // namespace kyp
