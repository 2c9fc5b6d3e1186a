#include "published_files.h"

#include <sys/stat.h>

#include "base/format.h"
#include "base/paths.h"
#include "sha256.h"

namespace kyp::index {

std::string pathUnder(const std::string& root, const std::string& file) {
  const std::string path = file.substr(0, file.find_first_of("?#"));
  // As an address resolves its dot segments: never above releases/.
  return joinPath(joinPath(root, "releases"), cleanPath("/" + path));
}

std::vector<finding> checkPublishedFile(const listedFile& f, const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return {{ruleId::unpublishedFile, f.Pointer, f.At,
             format("file %q is not published: no regular file at %q", f.File, path)}};
  }
  std::vector<finding> out;
  if (f.Size && *f.Size != info.st_size) {
    out.push_back({ruleId::sizeMismatch, f.Pointer, f.At,
                   format("file %q has %d bytes, but its size says %d", f.File,
                          static_cast<int64_t>(info.st_size), *f.Size)});
  }
  if (!f.Sha256.empty()) {
    result<fileDigest> digest = digestFile(path);
    if (!digest.ok()) {
      out.push_back({ruleId::unpublishedFile, f.Pointer, f.At,
                     format("file %q can't be read: %v", f.File, digest.err())});
    } else if (digest.value().Sha256 != f.Sha256) {
      out.push_back({ruleId::digestMismatch, f.Pointer, f.At,
                     format("file %q has SHA-256 %s, but its sha256 says %q", f.File,
                            digest.value().Sha256, f.Sha256)});
    }
  }
  return out;
}

}  // namespace kyp::index
