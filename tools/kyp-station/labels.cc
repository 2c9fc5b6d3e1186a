#include "labels.h"

#include <set>
#include <vector>

#include "base/escape.h"
#include "base/format.h"
#include "base/read_file.h"

namespace kyp {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> found;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && !isBlank(line[end])) ++end;
    if (end > at) found.push_back(line.substr(at, end - at));
    at = end;
  }
  return found;
}

// A label ends up in file names and on terminals as it is, so it must print
// as itself; "" where it does.
std::string labelProblem(std::string_view label) {
  if (controlEscaped(label) != label)
    return format("label %q has a control or invisible character", label);
  return "";
}

}  // namespace

std::optional<std::string> slotLabels::of(const std::string& slot) const {
  const auto found = bySlot_.find(slot);
  if (found == bySlot_.end()) return std::nullopt;
  return found->second;
}

std::string slotLabels::shown(const std::string& slot) const {
  return of(slot).value_or(slot);
}

result<slotLabels> slotLabels::parse(std::string_view text, const std::string& name) {
  slotLabels labels;
  std::set<std::string, std::less<>> taken;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::vector<std::string_view> w = words(line);
    if (w.empty() || w[0].starts_with('#')) continue;
    if (w.size() != 2) {
      return errorf("%s:%d: want LABEL SLOT, found %d words", name, number, w.size());
    }
    if (std::string problem = labelProblem(w[0]); !problem.empty()) {
      return errorf("%s:%d: %s", name, number, problem);
    }
    if (!taken.insert(std::string(w[0])).second) {
      return errorf("%s:%d: label %q named twice", name, number, w[0]);
    }
    if (!labels.bySlot_.emplace(std::string(w[1]), std::string(w[0])).second) {
      return errorf("%s:%d: slot %q named twice", name, number, w[1]);
    }
  }
  return labels;
}

result<slotLabels> slotLabels::load(const std::string& path) {
  result<std::string> text = readFile(path);
  if (!text.ok()) return text.err();
  return parse(text.value(), path);
}

}  // namespace kyp
