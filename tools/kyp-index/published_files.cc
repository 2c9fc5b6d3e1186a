/*
 * Compares a file listed in the index with its copy, either in a local folder or on the server,
 * and tells of differences as findings instead of failing. In both cases a copy that can't be had
 * gives unpublishedFile and ends the check, while a size and a digest that differ are told of
 * separately. A served copy is hashed as it arrives, and compareCopy judges the totals.
 */
#include "published_files.h"

#include <sys/stat.h>

#include "base/format.h"
#include "base/out_of_memory.h"
#include "base/paths.h"
#include "digest/sha256.h"
#include "http/http_client.h"

namespace kyp::index {

std::string pathUnder(const std::string& root, const std::string& file) {
  // For "a.bin?v=2" this leaves "a.bin"; without a "?" or "#" the search gives npos and the whole
  // name is kept.
  const std::string path = file.substr(0, file.find_first_of("?#"));
  // As an address resolves its dot segments: never above releases/.
  return joinPath(joinPath(root, "releases"), cleanPath("/" + path));
}

std::vector<finding> checkPublishedFile(const listedFile& f, const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file counts as published, while a folder
  // or a pipe does not.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return {{ruleId::unpublishedFile, f.Pointer, f.At,
             format("file %q is not published: no regular file at %q", f.File, path)}};
  }
  std::vector<finding> out;
  // The message dereferences Size, so sizeFits has to hold wherever no size is given.
  if (!f.Check.sizeFits(info.st_size)) {
    out.push_back({ruleId::sizeMismatch, f.Pointer, f.At,
                   format("file %q has %d bytes, but its size says %d", f.File,
                          static_cast<int64_t>(info.st_size), *f.Check.Size)});
  }
  if (!f.Check.Sha256.empty()) {
    // The file is read through only where there is a digest to compare. A failed read is added to
    // the findings, so a size mismatch found before it is kept.
    result<fileDigest> digest = digestFile(path);
    if (!digest.ok()) {
      out.push_back({ruleId::unpublishedFile, f.Pointer, f.At,
                     format("file %q can't be read: %v", f.File, digest.err())});
    } else if (!f.Check.digestFits(digest.value().Sha256)) {
      out.push_back({ruleId::digestMismatch, f.Pointer, f.At,
                     format("file %q has SHA-256 %s, but its sha256 says %q", f.File,
                            digest.value().Sha256, f.Check.Sha256)});
    }
  }
  return out;
}

namespace {

// The size and digest differences of a copy.
void compareCopy(const listedFile& f, int64_t size, const std::string& digest,
                 std::vector<finding>& out) {
  if (!f.Check.sizeFits(size)) {
    out.push_back(
        {ruleId::sizeMismatch, f.Pointer, f.At,
         format("file %q has %d bytes, but its size says %d", f.File, size, *f.Check.Size)});
  }
  if (!f.Check.digestFits(digest)) {
    out.push_back(
        {ruleId::digestMismatch, f.Pointer, f.At,
         format("file %q has SHA-256 %s, but its sha256 says %q", f.File, digest, f.Check.Sha256)});
  }
}

}  // namespace

std::vector<finding> checkServedFile(httpClient& client, const httpAddress& base,
                                     const listedFile& f) {
  // The name goes into the address as listed, with any "?" part, unlike pathUnder, which cuts it
  // off.
  const httpAddress address = base.followedBy("/releases/" + f.File);
  result<httpBody> answer = client.get(address);
  if (!answer.ok()) {
    return {{ruleId::unpublishedFile, f.Pointer, f.At,
             format("file %q is not published: %v", f.File, answer.err())}};
  }
  httpBody& body = answer.value();
  if (body.status() != 200) {
    return {{ruleId::unpublishedFile, f.Pointer, f.At,
             format("file %q is not published: %s: HTTP %d", f.File, address, body.status())}};
  }
  std::vector<finding> out;
  // Without a size or a digest to compare, the answer's status is all there is to check.
  if (!f.Check.Size && f.Check.Sha256.empty()) return out;
  sha256 digest;
  if (!digest.ok()) endOutOfMemory();
  int64_t size = 0;
  // Hashes and counts piece by piece, so the file is never held whole in memory. An empty piece
  // marks the end of the body.
  for (;;) {
    result<std::string_view> piece = body.next();
    // Returned alone: the size and digest of a partial body would differ merely because it broke
    // off.
    if (!piece.ok()) {
      return {{ruleId::unpublishedFile, f.Pointer, f.At,
               format("file %q breaks off: %s: %v", f.File, address, piece.err())}};
    }
    if (piece.value().empty()) break;
    digest.add(piece.value());
    size += static_cast<int64_t>(piece.value().size());
  }
  compareCopy(f, size, digest.hex(), out);
  return out;
}

}  // namespace kyp::index
