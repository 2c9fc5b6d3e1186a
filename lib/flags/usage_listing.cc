#include "flags/usage_listing.h"

#include <algorithm>

#include "base/format.h"

namespace kyp::flags {
namespace {

std::string_view typeWord(kind valueKind) {
  switch (valueKind) {
    case kind::text:
      return " string";
    case kind::count:
      return " int";
    case kind::toggle:
      return "";
  }
  return "";
}

}  // namespace

std::string entryOnTwoLines(std::string_view name, kind valueKind, std::string_view usage,
                            std::string_view defaultShown) {
  return format("  -%s%s\n    \t%s%s\n", name, typeWord(valueKind), usage, defaultShown);
}

std::string entryInColumns(std::string_view name, std::string_view value, std::string_view usage,
                           size_t width) {
  std::string head = format("  -%s", name);
  if (!value.empty()) head += format(" %s", value);
  head.resize(std::max(head.size() + 1, width), ' ');
  return head + std::string(usage) + "\n";
}

std::string shownDefault(std::string_view text) {
  return text.empty() ? "" : format(" (default %q)", text);
}

std::string shownDefault(int64_t count) {
  return count == 0 ? "" : format(" (default %d)", count);
}

}  // namespace kyp::flags
