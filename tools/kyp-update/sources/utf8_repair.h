#pragma once

#include <string>
#include <string_view>

namespace kyp {

// Sets out to text made valid UTF-8: each byte that doesn't begin a
// well-formed sequence becomes U+FFFD.
void assignValidUtf8(std::string& out, std::string_view text);

}  // namespace kyp
