#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"

namespace kyp::index {

struct signRequest {
  std::string KeyPath;              // the secret key file
  std::string File;                 // the file to sign; its signature goes to File.minisig
  std::optional<uint64_t> Version;  // else the time of signing
  int64_t ExpiresDays = 90;
};

inline constexpr int64_t kDefaultExpiresDays = 90;

// Signs the file with the trusted comment
//   timestamp:<now>\tfile:<its base name>\tversion:<N>\texpires:<now + days>
// and puts File.minisig in place at once (temporary file and rename). The
// version must be above the one of a File.minisig already there from the same
// key, so that a bench that remembers versions never takes the new index for
// a rollback. Gives the line to show; errors read "sign: <what went wrong>".
result<std::string> signIndexFile(const signRequest& request, int64_t now);

}  // namespace kyp::index
