#include "kind_patterns.h"

namespace kyp::index {

// The patterns are all "*<stem>*<suffix>": a name matches where it ends in the
// suffix and the stem stands somewhere before it, the two not overlapping.
bool matchesPattern(std::string_view name, const bundleKind& kind) {
  std::string_view pattern = kind.Pattern;
  pattern.remove_prefix(1);
  const size_t star = pattern.find('*');
  const std::string_view stem = pattern.substr(0, star);
  const std::string_view suffix = pattern.substr(star + 1);
  if (!name.ends_with(suffix)) return false;
  name.remove_suffix(suffix.size());
  return name.find(stem) != std::string_view::npos;
}

const bundleKind* kindOfName(std::string_view name) {
  for (const bundleKind& kind : kBundleKinds) {
    if (matchesPattern(name, kind)) return &kind;
  }
  return nullptr;
}

}  // namespace kyp::index
