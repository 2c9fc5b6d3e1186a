/*
 * Splits what a descriptor gives into lines through one fixed buffer. next() looks for '\n' in the
 * unread part, calls fill() when that is used up, and copies into kept_ until the bound is
 * reached. Bytes passed over and line ends still count in consumed_, which fill() measures upTo_
 * against.
 */
#include "bounded_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "base/system_error.h"

namespace kyp {
namespace {

constexpr size_t kChunk = 64 * 1024;

}  // namespace

boundedLines::boundedLines(int fd, size_t bound, std::optional<uint64_t> upTo)
    : fd_(fd), bound_(bound), upTo_(upTo), buffer_(kChunk, '\0') {}

result<bool> boundedLines::fill() {
  size_t want = buffer_.size();
  // The subtraction can't wrap: the buffer is used up here, so consumed_ equals the bytes read, at
  // most upTo_.
  if (upTo_) want = static_cast<size_t>(std::min<uint64_t>(want, *upTo_ - consumed_));
  if (want == 0) return false;
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer_.data(), want);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return error(describeErrno(errno));
  start_ = 0;
  end_ = static_cast<size_t>(n);
  return n > 0;
}

result<std::optional<boundedLines::line>> boundedLines::next() {
  kept_.clear();
  bool cut = false;
  bool any = false;
  for (;;) {
    if (start_ == end_) {
      result<bool> more = fill();
      if (!more.ok()) return more.err();
      if (!more.value()) break;
    }
    any = true;
    const char* from = buffer_.data() + start_;
    const void* found = std::memchr(from, '\n', end_ - start_);
    const size_t length =
        found ? static_cast<size_t>(static_cast<const char*>(found) - from) : end_ - start_;
    // With a bound of 4, "abcde" has length 5 and room 4: "abcd" is kept and the line is cut.
    const size_t room = bound_ - std::min(bound_, kept_.size());
    kept_.append(from, std::min(length, room));
    cut = cut || length > room;
    const size_t taken = length + (found ? 1 : 0);
    start_ += taken;
    consumed_ += taken;
    if (found) break;
  }
  // A blank line leaves kept_ empty too; any tells it from the end.
  if (!any) return std::optional<line>();
  return std::optional<line>(line{kept_, cut});
}

}  // namespace kyp
