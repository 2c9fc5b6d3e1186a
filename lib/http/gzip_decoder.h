#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/error.h"

struct z_stream_s;

namespace kyp {

// Undoes a gzip content encoding (or the zlib form that "deflate" names) as
// the body arrives. Output comes in pieces of a size the caller chooses, so
// memory stays bounded however far the data expands. A gzip body may hold
// several members one after the other; anything else after the end of the
// data is an error.
class gzipDecoder {
 public:
  gzipDecoder();
  ~gzipDecoder();
  gzipDecoder(const gzipDecoder&) = delete;
  gzipDecoder& operator=(const gzipDecoder&) = delete;

  // Decodes from the front of input into out, at most room bytes, and drops
  // from input what it used. Gives the number of bytes written: 0 once input
  // is used up and nothing more is held back. Errors: "out of memory", or
  // "bad compressed body: <reason>", given once the bytes before the fault
  // have been handed out, and from then on.
  result<size_t> decode(std::string_view& input, char* out, size_t room);

  // Whether what was decoded so far ends where the compressed data may end:
  // after a whole member, or before any byte at all.
  bool complete() const { return !started_ || ended_; }

 private:
  z_stream_s* z_;
  std::optional<error> failure_;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace kyp
