#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/error.h"
#include "sources/byte_source.h"
#include "sources/digit_run_filter.h"

namespace kyp {

// A byteSource as the JSON parser's input stream, pulled piece by piece as the
// parser reads. Beyond handing bytes on, it knows the real end (the parser
// reads a NUL byte and the end alike), keeps the source's read error, and
// passes every piece through a digitRunFilter.
class jsonPullStream {
 public:
  using Ch = char;

  explicit jsonPullStream(byteSource& source) : source_(source) {}

  Ch Peek() {
    if (cur_ == end_ && !refill()) return '\0';
    return *cur_;
  }
  Ch Take() {
    if (cur_ == end_ && !refill()) return '\0';
    return *cur_++;
  }
  size_t Tell() const { return before_ + static_cast<size_t>(cur_ - buffer_.get()); }

  // Output is never asked of an input stream.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }

  // Whether the source has ended or failed.
  bool ended() const { return ended_; }
  const error& readError() const { return readError_; }
  // Up to n bytes (n <= 8) read just before the current one, as filtered.
  std::string recent(size_t n) const;

 private:
  bool refill();

  byteSource& source_;
  digitRunFilter filter_;
  std::unique_ptr<char[]> buffer_;  // the current piece, filtered
  size_t capacity_ = 0;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  size_t before_ = 0;  // bytes of earlier pieces
  std::string tail_;   // the last bytes of the earlier pieces
  bool ended_ = false;
  error readError_;
};

}  // namespace kyp
