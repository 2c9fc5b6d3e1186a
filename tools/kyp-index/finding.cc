/*
 * Turns offsets into lines and columns in one forward pass over the text, which is why the
 * findings must come sorted by offset.
 */
#include "finding.h"

namespace kyp::index {

error fillPlaces(std::vector<finding>& findings, byteSource& source) {
  positionTracker positions;
  uint64_t end = 0;  // of the pieces read so far
  bool ended = false;
  for (finding& f : findings) {
    // An offset equal to end lies in the next piece, or at the end of the text.
    while (!ended && f.Where.Offset >= end) {
      result<std::string_view> piece = source.next();
      if (!piece.ok()) return piece.err();
      ended = piece.value().empty();
      if (ended) break;
      positions.startPiece(piece.value());
      end += piece.value().size();
    }
    f.Where = positions.at(f.Where.Offset);
  }
  return error();
}

}  // namespace kyp::index
