/*
 * Chooses the drawing by ruling out the poorest first, so plain wins over whatever noColor holds.
 */
#include "screen_kind.h"

#include <string_view>

namespace kyp {

screenKind screenKindOf(bool terminal, const char* term, const char* noColor) {
  const std::string_view name = term ? term : "";
  if (!terminal || name.empty() || name == "dumb") return screenKind::plain;
  // A name such as "vt100" loses colours, while "vt100-color" keeps them.
  const bool monochrome = name.starts_with("vt") && name.find("color") == std::string_view::npos;
  if (monochrome || (noColor && *noColor)) return screenKind::table;
  return screenKind::colourTable;
}

}  // namespace kyp
