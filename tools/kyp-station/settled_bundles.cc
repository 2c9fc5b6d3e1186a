#include "settled_bundles.h"

#include <cerrno>
#include <iterator>

#include <sys/stat.h>

#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "http/http_address.h"
#include "http/http_client.h"
#include "index_trust.h"
#include "releases/bundle_kinds.h"
#include "releases/download.h"
#include "releases/release_index.h"
#include "releases/releases.h"
#include "run/local_bundles.h"
#include "run/scratch_dir.h"
#include "verify_file.h"

namespace kyp {
namespace {

struct settling {
  const httpAddress& Base;
  scratchDir Scratch;  // goes with its downloads where settling fails
  httpClient Client;
  releases Index;
};

result<int64_t> fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errorf("stat %s: %s", path, describeErrno(errno));
  return static_cast<int64_t>(st.st_size);
}

result<std::string> fetchChecked(settling& s, const release& latest) {
  if (s.Scratch.path().empty()) {
    result<scratchDir> made = scratchDir::make();
    if (!made.ok()) return errorf("download: %v", made.err());
    s.Scratch = std::move(made.value());
  }
  result<std::string> path = download(s.Client, s.Base, latest.File, s.Scratch.path());
  if (!path.ok()) return errorf("download: %v", path.err());
  if (error err = verifyFile(path.value(), baseName(latest.File), latest.Check.wellFormed()))
    return err;
  return path;
}

// A size or digest that no file can meet would leave the download unchecked:
// the index is refused instead, naming the field and the release.
error malformedCheck(const bundleKind& kind, const release& latest) {
  const std::string_view key = latest.Check.malformedKey();
  if (key.empty()) return {};
  return errorf("bad releases.json: %s of the %s dated %q (file %q) is not %s", key, kind.Display,
                latest.Date, latest.File,
                std::string_view(key == "size" ? "an integer of 0 or more" : "64 hex digits"));
}

// The releases to be fetched, every one checked before the first download,
// so that a refusal leaves nothing fetched for nothing.
error malformedChecks(const releases& index, const localBundles& found) {
  for (size_t i = 0; i < std::size(kBundleKinds); ++i) {
    const release* latest = found[i].empty() ? newest(index.*kBundleKinds[i].Releases) : nullptr;
    if (!latest) continue;
    if (error err = malformedCheck(kBundleKinds[i], *latest)) return err;
  }
  return {};
}

// The bundle of one kind: the local file, else the newest release fetched; an
// empty Path where the kind has neither.
result<settledBundle> settleKind(settling& s, const bundleKind& kind, const std::string& local) {
  settledBundle bundle{
      .Kind = std::string(kind.Display), .Path = local, .Source = "local file", .Size = 0};
  if (local.empty()) {
    const release* latest = newest(s.Index.*kind.Releases);
    if (!latest) return bundle;
    result<std::string> path = fetchChecked(s, *latest);
    if (!path.ok()) return path.err();
    bundle.Path = path.value();
    bundle.Source = latest->Date;
  }
  result<int64_t> size = fileSize(bundle.Path);
  if (!size.ok()) return size.err();
  bundle.Size = size.value();
  return bundle;
}

// The first kind that has no local file, named with where it was looked for.
error missingLocal(const localBundles& found, const std::string& searchDir) {
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].empty()) {
      return errorf("-offline: no %s in %s (%s)", kBundleKinds[i].Display,
                    controlEscaped(searchDir), kBundleKinds[i].Pattern);
    }
  }
  return {};
}

}  // namespace

result<std::vector<settledBundle>> settleBundles(const std::string& searchDir,
                                                 const httpAddress& base, scratchDir& scratch,
                                                 bundleSources sources, indexTrust* trust) {
  const localBundles found = findLocalBundles(searchDir);
  if (sources == bundleSources::localOnly) {
    if (error err = missingLocal(found, searchDir)) return err;
  }
  if (trust) {
    if (error err = trust->checkLocal(searchDir, found)) return err;
  }
  settling s{.Base = base, .Scratch = {}, .Client = {}, .Index = {}};
  if (!everyKindLocal(found)) {
    printDownloadSource(found, base);
    if (error err = trust ? trust->loadReleases(s.Client, base, s.Index)
                          : loadReleases(s.Client, base, s.Index)) {
      return err;
    }
    if (error err = malformedChecks(s.Index, found)) return err;
  }
  std::vector<settledBundle> bundles;
  for (size_t i = 0; i < std::size(kBundleKinds); ++i) {
    result<settledBundle> bundle = settleKind(s, kBundleKinds[i], found[i]);
    if (!bundle.ok()) return bundle.err();
    if (!bundle.value().Path.empty()) bundles.push_back(std::move(bundle.value()));
  }
  if (bundles.empty())
    return errorf("nothing to send: no bundle here and none published at %s", base);
  scratch = std::move(s.Scratch);
  return bundles;
}

}  // namespace kyp
