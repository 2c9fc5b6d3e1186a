#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kyp {

// Standard base64 (RFC 4648, '+' and '/', padded with '=').
std::string base64Encoded(std::string_view bytes);

// The bytes that text encodes, or nothing where text is not canonical padded
// base64: a length that is no multiple of 4, a character outside the
// alphabet, white space, padding anywhere but at the end, or unused bits set.
std::optional<std::string> base64Decoded(std::string_view text);

}  // namespace kyp
