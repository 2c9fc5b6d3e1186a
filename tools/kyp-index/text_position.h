#pragma once

#include <cstdint>
#include <string_view>

namespace kyp::index {

// Where a byte of the index stands: its line and its column, both from 1, the
// column counting characters (UTF-8 sequences), as editors show it.
struct textPosition {
  uint64_t Offset = 0;
  int64_t Line = 1;
  int64_t Column = 1;
};

// Turns byte offsets into lines and columns while the text streams past,
// keeping nothing of it: offsets are asked in increasing order, each within
// the piece last given or at its end.
class positionTracker {
 public:
  // lazy: lines and columns are left at 0, to be filled in by fillPlaces
  // from a second reading; only offsets are kept.
  explicit positionTracker(bool lazy = false) : lazy_(lazy) {}

  // The next piece of the text; the one before is counted to its end.
  void startPiece(std::string_view piece);
  // The position of the byte at offset; an offset before the last one asked
  // gives that one's position, one beyond the piece its end's.
  textPosition at(uint64_t offset) {
    if (lazy_) return {offset, 0, 0};
    return counted(offset);
  }

 private:
  textPosition counted(uint64_t offset);
  void advanceTo(const char* p);

  bool lazy_;
  std::string_view piece_;
  const char* cursor_ = nullptr;
  uint64_t pieceStart_ = 0;
  textPosition here_;
};

}  // namespace kyp::index
