#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kyp {

// text cut at its line feeds, each line without its line feed and without a
// carriage return before it; a line feed at the very end closes the last
// line rather than opening an empty one. Nothing where text has more than
// maxLines lines, so that a hostile file never costs more than that.
std::optional<std::vector<std::string_view>> textLines(std::string_view text, size_t maxLines);

}  // namespace kyp
