#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "flags/flag.h"

namespace kyp::flags {

// One entry of the two-line listing: "  -name", a space and the value's type
// ("string", "int"; nothing for a switch), then a line of four spaces, a tab,
// the usage text and the default where one is shown.
std::string entryOnTwoLines(std::string_view name, kind valueKind, std::string_view usage,
                            std::string_view defaultShown);

// One entry of the listing by columns: "  -name" and the value's name, then
// the usage text from column width on (a space further where the head is
// longer).
std::string entryInColumns(std::string_view name, std::string_view value, std::string_view usage,
                           size_t width);

// How a default shows on two lines: " (default "text")" for a text that is
// not empty, " (default N)" for a count that is not 0, else nothing.
std::string shownDefault(std::string_view text);
std::string shownDefault(int64_t count);

template <class Options>
std::string defaultShown(const flag<Options>& f, const Options& defaults) {
  if (auto* text = std::get_if<std::string Options::*>(&f.Target)) {
    return shownDefault(defaults.**text);
  }
  if (auto* count = std::get_if<int64_t Options::*>(&f.Target)) {
    return shownDefault(defaults.**count);
  }
  if (auto* range = std::get_if<countRange<Options>>(&f.Target)) {
    return shownDefault(defaults.*range->Field);
  }
  return "";
}

// "Usage of <program>:" and an entry on two lines for each option, in the
// rows' order, with the defaults that the options start with.
template <class Options>
std::string listingOnTwoLines(std::string_view program, std::span<const flag<Options>> flags,
                              const Options& defaults) {
  std::string text = "Usage of " + std::string(program) + ":\n";
  for (const flag<Options>& f : flags) {
    text += entryOnTwoLines(f.Name, f.valueKind(), f.Usage, defaultShown(f, defaults));
  }
  return text;
}

// An entry in columns for each option, in the rows' order.
template <class Options>
std::string listingInColumns(std::span<const flag<Options>> flags, size_t width) {
  std::string text;
  for (const flag<Options>& f : flags) text += entryInColumns(f.Name, f.Value, f.Usage, width);
  return text;
}

}  // namespace kyp::flags
