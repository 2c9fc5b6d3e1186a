/*
 * Cuts text into views of the caller's buffer, which must outlive them.
 */
#include "minisign/text_lines.h"

namespace kyp {

std::optional<std::vector<std::string_view>> textLines(std::string_view text, size_t maxLines) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // Reached only with text left: at a limit of 4, "a\nb\nc\nd\n" passes, one more line feed
    // doesn't.
    if (lines.size() == maxLines) return std::nullopt;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace kyp
