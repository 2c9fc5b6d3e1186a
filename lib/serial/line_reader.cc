#include "serial/line_reader.h"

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
      keep(line.Bytes, static_cast<size_t>(newline - first));
      line.Bytes += '\n';
      start_ += static_cast<size_t>(newline + 1 - first);
      return line;
    }
    // A line longer than the buffer is gathered here a bufferful at a time.
    keep(line.Bytes, end_ - start_);
    start_ = end_ = 0;
    if (pacing_ && line.Bytes.size() >= kMaxLineBytes) pacing_->sleep(kOverlongPause);
    if (error err = refill()) {
      line.Err = std::move(err);
      return line;
    }
  }
}

// Adds count bytes from start_ on to line, or what of them fits: past
// kMaxLineBytes the bytes are dropped, so that a line's memory stays bounded
// however long the device runs on.
void lineReader::keep(std::string& line, size_t count) const {
  const size_t room = kMaxLineBytes - line.size();
  line.append(buffer_.data() + start_, std::min(count, room));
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
