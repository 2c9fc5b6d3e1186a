#include "update_run.h"

#include <chrono>
#include <ctime>
#include <iterator>
#include <thread>
#include <vector>

#include "base/console.h"
#include "base/escape.h"
#include "http/http_client.h"
#include "releases/bundle_kinds.h"
#include "releases/download.h"
#include "releases/release_index.h"
#include "releases/releases.h"
#include "releases/signed_index.h"
#include "releases/trusted_release.h"
#include "run/download_check.h"
#include "run/local_bundles.h"
#include "run/scratch_dir.h"
#include "serial/upload.h"

namespace kyp {
namespace {

constexpr std::chrono::seconds kRestartPause{6};

// Ends the process through fatalf where the download fails, where it has
// no scratch directory to go to, or where the file is not what the index
// says of it: nothing of it is sent then.
std::string downloadToScratch(httpClient& client, const httpAddress& base, const release& latest,
                              const result<scratchDir>& scratch) {
  // Without a scratch directory the working directory would be the place at
  // hand, but it is the user's: a download there could overwrite one of their
  // files under a name the server chose, and would stay behind after the run.
  if (!scratch.ok()) fatalf("download: %v", scratch.err());
  result<std::string> path = download(client, base, latest.File, scratch.value().path());
  if (!path.ok()) fatalf("download: %v", path.err());
  if (const error err = checkDownload(path.value(), latest)) fatalf("download: %v", err);
  return path.value();
}

// The device restarts after each bundle it accepts; a later send waits for that.
void sendBundle(const std::string& portPath, const std::string& bundle, bool afterAnother) {
  if (afterAnother) {
    printOut("  waiting for the device to restart…\n");
    std::this_thread::sleep_for(kRestartPause);
  }
  if (const error err = send(portPath, bundle)) fatalf("%v", err);
}

// The index as fetchReleasesOrDie reads it; with a trusted key, only where
// its signature holds.
void fetchIndex(httpClient& client, const httpAddress& base,
                const std::optional<publicKey>& trusted, releases& index) {
  if (!trusted) {
    fetchReleasesOrDie(client, base, index);
    return;
  }
  const result<signedIndex> signedBy =
      loadSignedReleases(client, base, *trusted, std::time(nullptr), index);
  if (!signedBy.ok()) fatalf("%v", signedBy.err());
}

// Under a trusted key every release to be downloaded must give the size and
// sha256 that hold its bytes to the signature, all of them before the first
// download, so that a refusal leaves the device as it was.
void requireDigests(const releases& index, const localBundles& found) {
  for (size_t i = 0; i < std::size(kBundleKinds); ++i) {
    const release* latest = found[i].empty() ? newest(index.*kBundleKinds[i].Releases) : nullptr;
    if (!latest) continue;
    if (const error err = digestsGiven(*latest, kBundleKinds[i].Display)) fatalf("%v", err);
  }
}

}  // namespace

void updateRun(const std::string& portPath, const httpAddress& base,
               const std::optional<publicKey>& trusted) {
  const std::string searchDir = searchDirectory();
  printOut("looking for update files next to the updater (%s)…\n", searchDir);
  const localBundles found = findLocalBundles(searchDir);

  httpClient client;
  releases index;
  if (!everyKindLocal(found)) {
    printDownloadSource(found, base);
    fetchIndex(client, base, trusted, index);
    if (trusted) requireDigests(index, found);
  }
  // Made in every run, also where every bundle is local; it goes at the end of
  // a completed run, and a fatal end leaves it with what was downloaded.
  const result<scratchDir> scratch = scratchDir::make();

  int sent = 0;
  for (size_t i = 0; i < std::size(kBundleKinds); ++i) {
    const bundleKind& kind = kBundleKinds[i];
    std::string bundle = found[i];
    if (!bundle.empty()) {
      printOut("updating %s (local file)…\n", kind.Display);
    } else if (const release* latest = newest(index.*kind.Releases)) {
      printOut("updating %s (%s)…\n", kind.Display, controlEscaped(latest->Date));
      bundle = downloadToScratch(client, base, *latest, scratch);
    } else {
      continue;
    }
    sendBundle(portPath, bundle, sent > 0);
    ++sent;
  }

  if (sent > 0) {
    printOut("all updates applied. Your KYP is restarting with the latest data.\n");
  } else {
    printOut("no updates published yet — nothing to do.\n");
  }
}

}  // namespace kyp
