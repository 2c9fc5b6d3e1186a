#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kyp {

// The BLAKE2b-512 digest that a prehashed signature signs.
using fileHash = std::array<uint8_t, 64>;

// A BLAKE2b-512 digest taken piece by piece, through OpenSSL's EVP.
class blake2b512 {
 public:
  blake2b512();
  ~blake2b512();
  blake2b512(const blake2b512&) = delete;
  blake2b512& operator=(const blake2b512&) = delete;

  // False where libcrypto could not set up its state; add and digest may
  // then not be called.
  bool ok() const { return ctx_ != nullptr; }
  void add(std::string_view bytes);
  fileHash digest();

 private:
  void* ctx_;
};

result<fileHash> hashBytes(std::string_view bytes);
// A file's digest, read in pieces so that memory stays flat whatever its
// size. Errors read "open <path>: <reason>" or "read <path>: <reason>".
result<fileHash> hashFile(const std::string& path);

}  // namespace kyp
