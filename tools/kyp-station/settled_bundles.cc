#include "settled_bundles.h"

#include <iterator>

#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "http/http_address.h"
#include "http/http_client.h"
#include "index_trust.h"
#include "releases/bundle_kinds.h"
#include "releases/download.h"
#include "releases/release_index.h"
#include "releases/releases.h"
#include "releases/trusted_release.h"
#include "run/local_bundles.h"
#include "run/scratch_dir.h"
#include "verify_bundle.h"

namespace kyp {
namespace {

struct settling {
  const httpAddress& Base;
  scratchDir Scratch;  // goes with its downloads where settling fails
  httpClient Client;
  releases Index;
};

// The release downloaded, read once and held to what the index says of it.
result<bundleBytes> fetchChecked(settling& s, const release& latest, std::string& path) {
  if (s.Scratch.path().empty()) {
    result<scratchDir> made = scratchDir::make();
    if (!made.ok()) return errorf("download: %v", made.err());
    s.Scratch = std::move(made.value());
  }
  result<std::string> saved = download(s.Client, s.Base, latest.File, s.Scratch.path());
  if (!saved.ok()) return errorf("download: %v", saved.err());
  path = saved.value();
  result<bundleBytes> bytes = readBundle(path);
  if (!bytes.ok()) return bytes.err();
  if (error err = verifyBundle(bytes.value(), baseName(latest.File), latest.Check.wellFormed()))
    return err;
  return bytes;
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
// so that a refusal leaves nothing fetched for nothing; under a trusted key
// each must give the size and sha256 that bind its bytes to the signature.
error malformedChecks(const releases& index, const localBundles& found, bool trusted) {
  for (size_t i = 0; i < std::size(kBundleKinds); ++i) {
    const release* latest = found[i].empty() ? newest(index.*kBundleKinds[i].Releases) : nullptr;
    if (!latest) continue;
    if (error err = malformedCheck(kBundleKinds[i], *latest)) return err;
    if (!trusted) continue;
    if (error err = digestsGiven(*latest, kBundleKinds[i].Display)) return err;
  }
  return {};
}

// The local bundles read, one per kind, in kBundleKinds' order; no bytes for
// a kind that has no local file.
result<std::vector<bundleBytes>> readLocal(const localBundles& found) {
  std::vector<bundleBytes> read(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].empty()) continue;
    result<bundleBytes> bytes = readBundle(found[i]);
    if (!bytes.ok()) return bytes.err();
    read[i] = std::move(bytes.value());
  }
  return read;
}

// The bundle of one kind: the local file, else the newest release fetched; an
// empty Path where the kind has neither.
result<settledBundle> settleKind(settling& s, const bundleKind& kind, const std::string& local,
                                 bundleBytes localBytes) {
  settledBundle bundle{.Kind = std::string(kind.Display),
                       .Path = local,
                       .Source = "local file",
                       .Size = 0,
                       .Bytes = std::move(localBytes)};
  if (local.empty()) {
    const release* latest = newest(s.Index.*kind.Releases);
    if (!latest) return bundle;
    result<bundleBytes> fetched = fetchChecked(s, *latest, bundle.Path);
    if (!fetched.ok()) return fetched.err();
    bundle.Bytes = std::move(fetched.value());
    bundle.Source = latest->Date;
  }
  bundle.Size = static_cast<int64_t>(bundle.Bytes.Data->size());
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
  result<std::vector<bundleBytes>> local = readLocal(found);
  if (!local.ok()) return local.err();
  if (trust) {
    if (error err = trust->checkLocal(searchDir, found, local.value())) return err;
  }
  settling s{.Base = base, .Scratch = {}, .Client = {}, .Index = {}};
  if (!everyKindLocal(found)) {
    printDownloadSource(found, base);
    if (error err = trust ? trust->loadReleases(s.Client, base, s.Index)
                          : loadReleases(s.Client, base, s.Index)) {
      return err;
    }
    if (error err = malformedChecks(s.Index, found, trust != nullptr)) return err;
  }
  std::vector<settledBundle> bundles;
  for (size_t i = 0; i < std::size(kBundleKinds); ++i) {
    result<settledBundle> bundle =
        settleKind(s, kBundleKinds[i], found[i], std::move(local.value()[i]));
    if (!bundle.ok()) return bundle.err();
    if (!bundle.value().Path.empty()) bundles.push_back(std::move(bundle.value()));
  }
  if (bundles.empty())
    return errorf("nothing to send: no bundle here and none published at %s", base);
  scratch = std::move(s.Scratch);
  return bundles;
}

}  // namespace kyp
