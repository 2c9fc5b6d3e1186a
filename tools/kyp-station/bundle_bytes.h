#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include <sys/types.h>

#include "base/error.h"

namespace kyp {

// What stat tells of a file that changes when it is replaced, written to,
// truncated or touched: its inode, size and both times.
struct fileStamp {
  dev_t Dev = 0;
  ino_t Ino = 0;
  int64_t Size = 0;
  timespec Modified{};
  timespec Changed{};

  bool operator==(const fileStamp& other) const;
};

// A bundle file read once: the bytes that every check looks at and every
// device receives, their SHA-256, and the file's stamp as it was read.
struct bundleBytes {
  std::shared_ptr<const std::string> Data;
  std::string Sha256;  // 64 lower-case hex digits
  fileStamp Stamp;
};

// Reads the regular file at path whole. Errors read "open <path>: <reason>",
// "read <path>: <reason>", "<path> is not a regular file" or "<path>
// changed while it was read", the path escaped for the terminal.
result<bundleBytes> readBundle(const std::string& path);

// Whether the file at path is still the one whose stamp is given: no error
// where it is, else "<path> changed after the start; …" (not escaped), which
// a device is failed with before a byte of the bundle goes out.
error unchangedSince(const std::string& path, const fileStamp& stamp);

}  // namespace kyp
