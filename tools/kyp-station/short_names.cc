/*
 * Cuts slot and device names down to their telling part, and keeps the whole name where the cut
 * would leave nothing or make two different names alike.
 */
#include "short_names.h"

#include <map>
#include <set>

namespace kyp {
namespace {

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// name without a last "-<word><digits>" part, as "-if00" or "-port0".
std::string_view withoutNumbered(std::string_view name, std::string_view word) {
  const size_t dash = name.rfind('-');
  if (dash == std::string_view::npos) return name;
  const std::string_view last = name.substr(dash + 1);
  // allDigits refuses an empty rest, so a bare "-if" stays.
  if (!last.starts_with(word) || !allDigits(last.substr(word.size()))) return name;
  return name.substr(0, dash);
}

}  // namespace

std::string slotTail(std::string_view slot) {
  const size_t at = slot.rfind("-usb");
  if (at == std::string_view::npos || at + 4 == slot.size()) return std::string(slot);
  return std::string(slot.substr(at + 1));
}

std::string serialPart(std::string_view identity) {
  // The port part goes first because it stands last: "X_A1-if00-port0" becomes "X_A1-if00", then
  // "X_A1", which gives "A1".
  std::string_view name = withoutNumbered(withoutNumbered(identity, "port"), "if");
  const size_t underscore = name.rfind('_');
  if (underscore == std::string_view::npos || underscore + 1 == name.size()) {
    return std::string(identity);
  }
  return std::string(name.substr(underscore + 1));
}

std::vector<std::string> distinctShortNames(const std::vector<std::string>& names,
                                            std::string (*shorten)(std::string_view)) {
  std::vector<std::string> shortened;
  std::map<std::string, std::set<std::string>> longNamesOf;
  for (const std::string& name : names) {
    shortened.push_back(shorten(name));
    // A set, so that a name listed twice doesn't clash with itself.
    longNamesOf[shortened.back()].insert(name);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    // Needs a second pass: a clash may show only after the first of its names was shortened, and
    // each of them must go back to whole.
    if (longNamesOf[shortened[i]].size() > 1) shortened[i] = names[i];
  }
  return shortened;
}

}  // namespace kyp
