#pragma once

#include "base/error.h"
#include "http/byte_source.h"
#include "minisign/blake2b.h"

namespace kyp::index {

// Passes another source's pieces on and takes their BLAKE2b-512 on the way,
// so that the bytes checked are the bytes whose signature is checked, read
// once.
class hashingSource : public byteSource {
 public:
  explicit hashingSource(byteSource& inner) : inner_(inner) {}

  result<std::string_view> next() override {
    result<std::string_view> piece = inner_.next();
    if (piece.ok()) hash_.add(piece.value());
    return piece;
  }

  // Reads what the reader left to the end, and gives the digest of it all.
  result<fileHash> finish() {
    if (!hash_.ok()) return error("blake2b: cannot allocate memory");
    for (;;) {
      result<std::string_view> piece = next();
      if (!piece.ok()) return piece.err();
      if (piece.value().empty()) return hash_.digest();
    }
  }

 private:
  byteSource& inner_;
  blake2b512 hash_;
};

}  // namespace kyp::index
