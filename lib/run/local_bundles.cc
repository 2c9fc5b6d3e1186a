#include "run/local_bundles.h"

#include <climits>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <fnmatch.h>
#include <unistd.h>

#include "base/console.h"
#include "base/escape.h"
#include "base/paths.h"
#include "http/http_address.h"

namespace kyp {

std::string searchDirectory() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<size_t>(n) == sizeof buf) return ".";
  std::string_view exe(buf, static_cast<size_t>(n));
  // The kernel marks an executable whose file was replaced or removed.
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.ends_with(kDeleted)) exe.remove_suffix(kDeleted.size());
  return dirName(exe);
}

std::string newestLocal(const std::string& dir, const std::string& pattern) {
  // dir is opened as it stands and only entry names meet the pattern: the
  // updater's directory is wherever the user put it, and "*", "?" or "[" in its
  // name are part of that name, not a pattern of theirs.
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(dir.c_str()), ::closedir);
  if (!stream) return "";
  std::string best;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Without flags "*" also takes a leading "." and the C locale compares bytes.
    if (::fnmatch(pattern.c_str(), entry->d_name, 0) != 0) continue;
    std::string path = joinPath(dir, name);
    if (path > best) best = std::move(path);
  }
  return best;
}

localBundles findLocalBundles(const std::string& dir) {
  localBundles found;
  for (size_t i = 0; i < found.size(); ++i) {
    found[i] = newestLocal(dir, std::string(kBundleKinds[i].Pattern));
    if (!found[i].empty()) printOut("  found %s\n", controlEscaped(baseName(found[i])));
  }
  return found;
}

bool everyKindLocal(const localBundles& found) {
  for (const std::string& path : found) {
    if (path.empty()) return false;
  }
  return true;
}

void printDownloadSource(const localBundles& found, const httpAddress& base) {
  for (const std::string& path : found) {
    if (!path.empty()) {
      printOut("  downloading the rest from %s\n", base);
      return;
    }
  }
  printOut("  no update files found — downloading the latest from %s\n", base);
}

}  // namespace kyp
