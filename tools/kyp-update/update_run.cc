#include "update_run.h"

#include <array>
#include <chrono>
#include <iterator>
#include <thread>
#include <vector>

#include "base/console.h"
#include "base/escape.h"
#include "base/paths.h"
#include "device/upload.h"
#include "local_bundles.h"
#include "scratch_dir.h"
#include "sources/download.h"
#include "sources/http_client.h"
#include "sources/release_index.h"
#include "sources/releases.h"

namespace kyp {
namespace {

constexpr std::chrono::seconds kRestartPause{6};

// The kinds of bundle, in the order they are sent.
struct bundleKind {
  const char* DisplayName;
  const char* Pattern;                   // a local bundle's file name, for newestLocal
  std::vector<release> releases::*List;  // its releases in the index
};

constexpr bundleKind kKinds[] = {
    {"hazard database", "*kyp-db-*.kydb", &releases::Database},
    {"firmware", "*kyp-fw-*.bin", &releases::Firmware},
};

// For each kind, its newest bundle in the search directory, or "".
using localBundles = std::array<std::string, std::size(kKinds)>;

localBundles findLocalBundles(const std::string& searchDir) {
  localBundles found;
  for (size_t i = 0; i < found.size(); ++i) {
    found[i] = newestLocal(searchDir, kKinds[i].Pattern);
    if (!found[i].empty()) printOut("  found %s\n", baseName(found[i]));
  }
  return found;
}

bool everyKindLocal(const localBundles& found) {
  for (const std::string& path : found) {
    if (path.empty()) return false;
  }
  return true;
}

void printDownloadSource(const localBundles& found, const std::string& baseUrl) {
  for (const std::string& path : found) {
    if (!path.empty()) {
      printOut("  downloading the rest from %s\n", baseUrl);
      return;
    }
  }
  printOut("  no update files found — downloading the latest from %s\n", baseUrl);
}

// Ends the process through fatalf where the download fails.
std::string downloadToScratch(httpClient& client, const std::string& baseUrl, const release& latest,
                              const result<std::string>& scratch) {
  // Without a scratch directory the working directory would be the place at
  // hand, but it is the user's: a download there could overwrite one of their
  // files under a name the server chose, and would stay behind after the run.
  if (!scratch.ok()) fatalf("download: %v", scratch.err());
  result<std::string> path = download(client, baseUrl, latest.File, scratch.value());
  if (!path.ok()) fatalf("download: %v", path.err());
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

}  // namespace

void updateRun(const std::string& portPath, const std::string& baseUrl) {
  const std::string searchDir = searchDirectory();
  printOut("looking for update files next to the updater (%s)…\n", searchDir);
  const localBundles found = findLocalBundles(searchDir);

  httpClient client;
  releases index;
  if (!everyKindLocal(found)) {
    printDownloadSource(found, baseUrl);
    fetchReleasesOrDie(client, baseUrl, index);
  }
  const result<std::string> scratch = makeScratchDir();

  int sent = 0;
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    const bundleKind& kind = kKinds[i];
    std::string bundle = found[i];
    if (!bundle.empty()) {
      printOut("updating %s (local file)…\n", kind.DisplayName);
    } else if (const release* latest = newest(index.*kind.List)) {
      printOut("updating %s (%s)…\n", kind.DisplayName, controlEscaped(latest->Date));
      bundle = downloadToScratch(client, baseUrl, *latest, scratch);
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
  if (scratch.ok()) removeTree(scratch.value());
}

}  // namespace kyp
