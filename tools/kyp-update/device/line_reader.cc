/*
 * Cuts a byte source into lines: readLine takes what lies between start_ and end_, and calls
 * refill when no line end is there.
 */
#include "device/line_reader.h"

#include <algorithm>
#include <span>

namespace kyp {

lineResult lineReader::readLine() {
  lineResult line;
  for (;;) {
    const auto first = buffer_.begin() + static_cast<ptrdiff_t>(start_);
    const auto last = buffer_.begin() + static_cast<ptrdiff_t>(end_);
    const auto newline = std::find(first, last, '\n');
    if (newline != last) {
      line.Bytes.append(first, newline + 1);
      start_ += static_cast<size_t>(newline + 1 - first);
      return line;
    }
    // A line longer than the buffer is gathered here a bufferful at a time.
    line.Bytes.append(first, last);
    // refill writes from the front of the buffer, so all of it must be used up first. If refill
    // fails, the buffer stays empty and the next call reads the source again.
    start_ = end_ = 0;
    if (error err = refill()) {
      line.Err = std::move(err);
      return line;
    }
  }
}

error lineReader::refill() {
  for (int i = 0; i < kMaxEmptyReads; ++i) {
    readResult got = source_.read(std::span<char>(buffer_.data(), buffer_.size()));
    if (got.Err) return std::move(got.Err);
    if (got.Count > 0) {
      end_ = got.Count;
      return {};
    }
  }
  return error("multiple Read calls return no data or error");
}

}  // namespace kyp
