#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kyp {

// A SHA-256 digest taken piece by piece.
class sha256 {
 public:
  sha256();
  ~sha256();
  sha256(const sha256&) = delete;
  sha256& operator=(const sha256&) = delete;

  // False where libcrypto could not set up its state (out of memory); add and
  // hex may then not be called.
  bool ok() const { return ctx_ != nullptr; }

  void add(std::string_view bytes);
  // The digest of everything added, as 64 lower-case hex digits.
  std::string hex();

 private:
  void* ctx_;
};

// A file's size and digest, read piece by piece.
struct fileDigest {
  int64_t Size = 0;
  std::string Sha256;
};
// Errors read "open <path>: <reason>", "read <path>: <reason>" or
// "sha256 <path>: cannot allocate memory".
result<fileDigest> digestFile(const std::string& path);

}  // namespace kyp
