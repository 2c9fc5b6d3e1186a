#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kyp {

// The columns a text takes on a terminal: one a character, two for the wide
// East Asian ones and the pictographs, none for a combining mark. A byte that
// is not UTF-8 counts one (the texts shown are escaped, so there is none).
size_t displayWidth(std::string_view text);

// text within width columns: as it is where it fits, else cut on a
// character's boundary and ended by "…" (one column).
std::string cutToWidth(std::string_view text, size_t width);

// text cut to width and filled with spaces up to it.
std::string fitToWidth(std::string_view text, size_t width);

}  // namespace kyp
