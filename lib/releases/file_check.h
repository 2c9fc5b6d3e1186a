#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kyp {

// What the release index states of a release's file, for those that check
// the file against it (the station before it sends a bundle, kyp-index over
// what is published): its "size" where given as an integer and its "sha256"
// where given as a string. The updater reads both and never checks them.
struct fileCheck {
  std::optional<int64_t> Size;
  std::string Sha256;  // as written; "" where none is given

  // Whether a file of size bytes fits: always, where no size is stated.
  bool sizeFits(int64_t size) const { return !Size || *Size == size; }

  // Whether a file whose SHA-256 is sha256 (hex digits) fits: always, where
  // no digest is stated. Hex digits compare ignoring case, so that a digest
  // written in capitals is the same digest.
  bool digestFits(std::string_view sha256) const;

  // Only what a file can fit: a size of 0 or more and a digest of 64 hex
  // digits, in either case; anything else as not stated.
  fileCheck wellFormed() const;
};

}  // namespace kyp
