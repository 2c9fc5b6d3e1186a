#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"
#include "device/byte_input.h"

namespace kyp {

// What one readLine gave: bytes (perhaps a partial line) and perhaps an error.
struct lineResult {
  std::string Bytes;
  error Err;
};

// Buffered reading of "\n"-terminated lines from a byte source.
class lineReader {
 public:
  static constexpr size_t kBufferSize = 4096;
  // Reads in a row that give neither bytes nor an error before the reader gives up.
  static constexpr int kMaxEmptyReads = 100;

  explicit lineReader(byteInput& source) : source_(source), buffer_(kBufferSize) {}

  // The bytes up to and including the next "\n", however long the line; bytes
  // after it stay buffered for the next call. The source is read only while no
  // "\n" is buffered. Where a read fails, or kMaxEmptyReads reads in a row give
  // nothing ("multiple Read calls return no data or error"), the bytes gathered
  // so far come with that error, once.
  lineResult readLine();

 private:
  error refill();

  byteInput& source_;
  std::vector<char> buffer_;
  size_t start_ = 0;  // first unread byte
  size_t end_ = 0;    // one past the last buffered byte
};

}  // namespace kyp
