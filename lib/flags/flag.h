#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "flags/argument_scan.h"
#include "flags/flag_values.h"

namespace kyp::flags {

// Stores a value in the options; false where the value is bad.
template <class Options>
using setter = bool (*)(Options&, std::string_view);

// A count that must lie between Low and High, both taken.
template <class Options>
struct countRange {
  int64_t Options::*Field;
  int64_t Low;
  int64_t High;
};

template <class Options>
countRange<Options> countIn(int64_t Options::*field, int64_t low, int64_t high) {
  return {field, low, high};
}

// One option of a program: its name without the dash, where its value goes,
// and what the usage listing says of it. The target settles the kind: a
// std::string field takes a text, an int64_t field or a countRange a count,
// a bool field makes a switch, and a setter takes a text that it checks
// itself.
template <class Options>
struct flag {
  std::string_view Name;
  std::variant<std::string Options::*, int64_t Options::*, countRange<Options>, bool Options::*,
               setter<Options>>
      Target;
  std::string_view Usage;
  std::string_view Value = {};  // the value's name in a listing by columns, such as "DIR"

  kind valueKind() const {
    if (std::holds_alternative<int64_t Options::*>(Target)) return kind::count;
    if (std::holds_alternative<countRange<Options>>(Target)) return kind::count;
    if (std::holds_alternative<bool Options::*>(Target)) return kind::toggle;
    return kind::text;
  }

  stored store(Options& opts, std::string_view value) const {
    if (auto* text = std::get_if<std::string Options::*>(&Target)) {
      opts.** text = value;
      return {};
    }
    if (auto* count = std::get_if<int64_t Options::*>(&Target)) {
      return takenIf(toCount(value, opts.**count));
    }
    if (auto* range = std::get_if<countRange<Options>>(&Target)) {
      return toCountWithin(value, range->Low, range->High, opts.*range->Field);
    }
    if (auto* on = std::get_if<bool Options::*>(&Target))
      return takenIf(toSwitch(value, opts.**on));
    return takenIf(std::get<setter<Options>>(Target)(opts, value));
  }

 private:
  static stored takenIf(bool ok) { return {.Kind = ok ? stored::taken : stored::malformed}; }
};

}  // namespace kyp::flags
