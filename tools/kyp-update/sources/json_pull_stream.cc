/*
 * Feeds the parser one filtered piece at a time from a single buffer, carrying a byte count and a
 * short tail across pieces so that Tell and recent still work once the buffer is overwritten.
 */
#include "sources/json_pull_stream.h"

namespace kyp {

constexpr size_t kTailBytes = 8;

bool jsonPullStream::refill() {
  // A piece of nothing but dropped digits leaves nothing to read: pull again.
  for (;;) {
    if (ended_) return false;
    result<std::string_view> piece = source_.next();
    if (!piece.ok()) readError_ = piece.err();
    if (!piece.ok() || piece.value().empty()) {
      ended_ = true;
      return false;
    }
    // cur_ is null only before the first piece. The tail must be saved before the buffer is
    // reused: 5 bytes in tail_ and a 6-byte piece make 11, and the oldest 3 go.
    if (cur_) {
      const size_t used = static_cast<size_t>(end_ - buffer_.get());
      before_ += used;
      tail_.append(end_ - std::min(used, kTailBytes), end_);
      if (tail_.size() > kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
    }
    const std::string_view bytes = piece.value();
    if (bytes.size() > capacity_) {
      buffer_ = std::make_unique_for_overwrite<char[]>(bytes.size());
      capacity_ = bytes.size();
    }
    cur_ = buffer_.get();
    end_ = filter_.apply(bytes, buffer_.get());
    if (cur_ != end_) return true;
  }
}

std::string jsonPullStream::recent(size_t n) const {
  std::string s = tail_;
  if (cur_) s.append(static_cast<const char*>(buffer_.get()), cur_);
  return s.substr(s.size() > n ? s.size() - n : 0);
}

}  // namespace kyp
