#pragma once

#include <cstddef>
#include <string_view>

namespace kyp {

// An index key as our field names are written, so that it names the field
// whose name it then equals: the key exactly, or with case ignored as Unicode
// simple folding has it. For our names (lower-case ASCII letters) that means
// ASCII letters to lower case and "ſ" (U+017F) to "s"; every other byte stays,
// and can match no name. out has room for key.size() bytes; returns the
// folded key's length.
size_t foldKey(std::string_view key, char* out);

}  // namespace kyp
