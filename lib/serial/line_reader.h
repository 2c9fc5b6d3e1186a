#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <chrono>

#include "base/error.h"
#include "serial/byte_input.h"
#include "serial/monotonic_clock.h"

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
  // The most of one line that is kept, before its "\n": enough for every
  // answer and message of the device, and a bound on the memory that a device
  // which never ends its line can take.
  static constexpr size_t kMaxLineBytes = 64 * 1024;

  // How long a paced reader waits before each read once a line has been cut.
  static constexpr std::chrono::milliseconds kOverlongPause{20};

  // With pacing, a line that runs on past kMaxLineBytes is read with a pause
  // of kOverlongPause on that clock before each further read, so that a
  // device which never ends its line costs little processor time while a
  // budget runs out; without it, as fast as the source gives.
  explicit lineReader(byteInput& source, monotonicClock* pacing = nullptr)
      : source_(source), buffer_(kBufferSize), pacing_(pacing) {}

  // The bytes up to and including the next "\n"; bytes after it stay buffered
  // for the next call. Of a line longer than kMaxLineBytes before its "\n",
  // only the first kMaxLineBytes are kept, then the "\n": the rest is read and
  // dropped. The source is read only while no "\n" is buffered. Where a read
  // fails, or kMaxEmptyReads reads in a row give nothing ("multiple Read calls
  // return no data or error"), the bytes gathered so far (cut alike) come with
  // that error, once.
  lineResult readLine();

 private:
  error refill();
  void keep(std::string& line, size_t count) const;

  byteInput& source_;
  std::vector<char> buffer_;
  monotonicClock* pacing_;
  size_t start_ = 0;  // first unread byte
  size_t end_ = 0;    // one past the last buffered byte
};

}  // namespace kyp
