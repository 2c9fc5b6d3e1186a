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

// One option of a program: its name without the dash, where its value goes,
// and what the usage listing says of it. The target settles the kind: a
// std::string field takes a text, an int64_t field a count, a bool field
// makes a switch, and a setter takes a text that it checks itself.
template <class Options>
struct flag {
  std::string_view Name;
  std::variant<std::string Options::*, int64_t Options::*, bool Options::*, setter<Options>> Target;
  std::string_view Usage;
  std::string_view Value = {};  // the value's name in a listing by columns, such as "DIR"

  kind valueKind() const {
    if (std::holds_alternative<int64_t Options::*>(Target)) return kind::count;
    if (std::holds_alternative<bool Options::*>(Target)) return kind::toggle;
    return kind::text;
  }

  bool store(Options& opts, std::string_view value) const {
    if (auto* text = std::get_if<std::string Options::*>(&Target)) {
      opts.** text = value;
      return true;
    }
    if (auto* count = std::get_if<int64_t Options::*>(&Target)) return toCount(value, opts.**count);
    if (auto* on = std::get_if<bool Options::*>(&Target)) return toSwitch(value, opts.**on);
    return std::get<setter<Options>>(Target)(opts, value);
  }
};

}  // namespace kyp::flags
