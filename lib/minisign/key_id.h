#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kyp {

// The 8 bytes that name a key pair in its public key, its secret key and
// each signature it makes.
using keyId = std::array<uint8_t, 8>;

// The id as 16 upper-case hex digits, its bytes read as a little-endian
// number: the form that key files name it by in their comments.
std::string keyIdText(const keyId& id);

}  // namespace kyp
