#include "labels.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>

#include "base/escape.h"
#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "bounded_lines.h"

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

// A label stands in file names (255 bytes at most) and in the table's narrow
// column; a line is a label and a slot's name, each far shorter than this.
constexpr size_t kMaxLabel = 256;
constexpr size_t kMaxLine = 4096;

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

error slotLabels::add(std::string_view line, bool cut, int number, const std::string& name,
                      std::set<std::string, std::less<>>& taken) {
  const std::vector<std::string_view> w = words(line);
  if (w.empty() || w[0].starts_with('#')) return error();
  if (w[0].size() > kMaxLabel) {
    return errorf("%s:%d: label longer than %d bytes", name, number, kMaxLabel);
  }
  if (cut) return errorf("%s:%d: line longer than %d bytes", name, number, kMaxLine);
  if (w.size() != 2) {
    return errorf("%s:%d: want LABEL SLOT, found %d words", name, number, w.size());
  }
  if (std::string problem = labelProblem(w[0]); !problem.empty()) {
    return errorf("%s:%d: %s", name, number, problem);
  }
  if (!taken.insert(std::string(w[0])).second) {
    return errorf("%s:%d: label %q named twice", name, number, w[0]);
  }
  if (!bySlot_.emplace(std::string(w[1]), std::string(w[0])).second) {
    return errorf("%s:%d: slot %q named twice", name, number, w[1]);
  }
  return error();
}

result<slotLabels> slotLabels::load(const std::string& path) {
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorf("open %s: %s", path, describeErrno(errno));
  // Read a line at a time, each up to its bound: the file is the
  // operator's, but what it holds may be anything.
  boundedLines lines(fd.get(), kMaxLine);
  slotLabels labels;
  std::set<std::string, std::less<>> taken;
  for (int number = 1;; ++number) {
    result<std::optional<boundedLines::line>> line = lines.next();
    if (!line.ok()) return errorf("read %s: %v", path, line.err());
    if (!line.value()) return labels;
    if (error err = labels.add(line.value()->Text, line.value()->Cut, number, path, taken)) {
      return err;
    }
  }
}

}  // namespace kyp
