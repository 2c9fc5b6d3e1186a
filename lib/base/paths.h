#pragma once

#include <string>
#include <string_view>

namespace kyp {

// Path texts where only "/" separates elements.

// The last element: trailing slashes dropped first; "" gives "." and a path of
// slashes alone gives "/".
std::string baseName(std::string_view path);

// The shortest equivalent path by lexical processing: repeated slashes and "."
// elements removed, each ".." removed with the element before it (and at the
// root dropped); "" gives ".".
std::string cleanPath(std::string_view path);

// The non-empty elements joined with "/" and cleaned; "" where both are empty.
std::string joinPath(std::string_view a, std::string_view b);

// All but the last element, cleaned: "/opt/x" gives "/opt", "/x" gives "/", "x" gives ".".
std::string dirName(std::string_view path);

}  // namespace kyp
