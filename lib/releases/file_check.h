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
  // A "size" or "sha256" given as a value of another type, or a number that
  // is no int64 ("6", 1e30, 6.5): stated, but no file can fit it.
  bool SizeMalformed = false;
  bool Sha256Malformed = false;

  // Whether a file of size bytes fits: always, where no size is stated.
  bool sizeFits(int64_t size) const { return !Size || *Size == size; }

  // Whether a file whose SHA-256 is sha256 (hex digits) fits: always, where
  // no digest is stated. Hex digits compare ignoring case, so that a digest
  // written in capitals is the same digest.
  bool digestFits(std::string_view sha256) const;

  // Only what a file can fit: a size of 0 or more and a digest of 64 hex
  // digits, in either case; anything else as not stated.
  fileCheck wellFormed() const;

  // The key of the first field that is stated but that no file can fit (a
  // size below 0 or not an integer, a digest other than 64 hex digits); ""
  // where both are well formed or not stated.
  std::string_view malformedKey() const;
};

}  // namespace kyp
