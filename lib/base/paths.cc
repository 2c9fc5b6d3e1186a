/*
 * Handles paths purely as text and never asks the file system, so symbolic links are not resolved.
 * joinPath and dirName only cut or glue the text and leave the tidying to cleanPath.
 */
#include "base/paths.h"

#include <vector>

namespace kyp {

std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> kept;
  size_t leadingUps = 0;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // The last element has no slash after it, so the whole rest is taken and the loop ends.
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      kept.push_back(part);
    } else if (!kept.empty()) {
      kept.pop_back();
    } else if (!rooted) {
      // Reached only while kept is empty, so these come before every kept element: ../a/../b
      // counts one, drops a and gives ../b.
      ++leadingUps;
    }
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < leadingUps; ++i) out += i ? "/.." : "..";
  for (const auto& part : kept) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  }
  return out.empty() ? "." : out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return cleanPath(joined);
}

std::string dirName(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept in the cut, so /x gives / rather than an empty text, which would become a
  // dot.
  return cleanPath(path.substr(0, slash + 1));
}

}  // namespace kyp
