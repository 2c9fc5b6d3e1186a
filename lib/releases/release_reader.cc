#include "releases/release_reader.h"

#include "releases/json_scanner.h"
#include "releases/release_handler.h"

namespace kyp {

error readReleases(byteSource& source, releases& index) {
  releaseHandler handler(index);
  jsonScanner<releaseHandler> scanner(handler);
  while (!scanner.done()) {
    result<std::string_view> piece = source.next();
    if (!piece.ok()) return piece.err();
    error err = piece.value().empty() ? scanner.finish() : scanner.feed(piece.value());
    // A text too long ends the reading where it stands, before what follows.
    if (handler.tooLong()) return handler.tooLong();
    if (err) return err;
    if (piece.value().empty()) break;
  }
  return handler.typeError();
}

}  // namespace kyp
