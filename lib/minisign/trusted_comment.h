#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kyp {

// What a signature's trusted comment says of the file it signs: key:value
// pairs separated by tabs or spaces, such as
//   timestamp:1700000000<TAB>file:releases.json<TAB>version:7<TAB>expires:1707776000
// Words of other keys, and words without a colon, are left alone.
struct trustedFields {
  std::optional<uint64_t> Timestamp;
  std::optional<std::string> File;
  std::optional<uint64_t> Version;
  std::optional<uint64_t> Expires;
};

// Errors read "trusted comment: <key> <value, quoted> is not an unsigned
// integer" or "trusted comment: <key> is given twice".
result<trustedFields> parseTrustedComment(std::string_view text);

// The comment with the four pairs, tab-separated, in the order above.
std::string trustedCommentText(uint64_t timestamp, std::string_view file, uint64_t version,
                               uint64_t expires);

}  // namespace kyp
