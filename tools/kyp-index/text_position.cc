/*
 * Counts lines and columns in one forward pass over text that arrives in pieces. The cursor and
 * here_ move together and never go back, so each byte is counted once. startPiece finishes the old
 * piece first, which needs its memory still valid at that call.
 */
#include "text_position.h"

#include <cstring>

namespace kyp::index {

void positionTracker::startPiece(std::string_view piece) {
  if (lazy_) return;
  if (cursor_) {
    advanceTo(piece_.data() + piece_.size());
    pieceStart_ += piece_.size();
  }
  piece_ = piece;
  cursor_ = piece.data();
}

textPosition positionTracker::counted(uint64_t offset) {
  if (!cursor_ || offset < here_.Offset) return here_;
  const uint64_t within = offset - pieceStart_;
  advanceTo(piece_.data() + (within < piece_.size() ? within : piece_.size()));
  return here_;
}

void positionTracker::advanceTo(const char* p) {
  while (cursor_ < p) {
    const void* newline = std::memchr(cursor_, '\n', static_cast<size_t>(p - cursor_));
    const char* stop = newline ? static_cast<const char*>(newline) : p;
    // A character is each byte but UTF-8's continuation bytes.
    for (const char* c = cursor_; c < stop; ++c) here_.Column += (*c & 0xC0) != 0x80;
    if (newline) {
      ++here_.Line;
      here_.Column = 1;
      stop = static_cast<const char*>(newline) + 1;
    }
    here_.Offset += static_cast<uint64_t>(stop - cursor_);
    cursor_ = stop;
  }
}

}  // namespace kyp::index
