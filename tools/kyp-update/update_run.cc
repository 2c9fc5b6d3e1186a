#include "update_run.h"

#include <chrono>
#include <thread>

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

// One row of the run's item table.
struct updateItem {
  const char* displayName;
  std::string localPath;            // "" where no local file was found
  const release* newest = nullptr;  // set only where the index was fetched
};

// What the rows need to get their bundles.
struct runContext {
  httpClient client;
  std::string baseUrl;
  result<std::string> scratch = error("scratch directory not made yet");
};

void chooseSource(const updateItem (&items)[2], runContext& run, releases& index) {
  const bool haveDatabase = !items[0].localPath.empty();
  const bool haveFirmware = !items[1].localPath.empty();
  if (haveDatabase && haveFirmware) return;
  if (haveDatabase || haveFirmware) {
    printOut("  downloading the rest from %s\n", run.baseUrl);
  } else {
    printOut("  no update files found — downloading the latest from %s\n", run.baseUrl);
  }
  fetchReleases(run.client, run.baseUrl, index);
}

// The bundle to send for a row: its local file, or its newest release
// downloaded into the scratch directory; "" where the row has nothing to send.
std::string bundleFor(const updateItem& item, runContext& run) {
  if (!item.localPath.empty()) {
    printOut("updating %s (local file)…\n", item.displayName);
    return item.localPath;
  }
  if (!item.newest) return "";
  printOut("updating %s (%s)…\n", item.displayName, controlEscaped(item.newest->Date));
  // Without a scratch directory of our own there is nowhere safe to download to.
  if (!run.scratch.ok()) fatalf("download: %v", run.scratch.err());
  result<std::string> path =
      download(run.client, run.baseUrl, item.newest->File, run.scratch.value());
  if (!path.ok()) fatalf("download: %v", path.err());
  return path.value();
}

}  // namespace

void updateRun(const std::string& portPath, const std::string& baseUrl) {
  const std::string searchDir = searchDirectory();
  printOut("looking for update files next to the updater (%s)…\n", searchDir);
  updateItem items[2] = {
      {"hazard database", newestLocal(searchDir, "*kyp-db-*.kydb")},
      {"firmware", newestLocal(searchDir, "*kyp-fw-*.bin")},
  };
  for (const updateItem& item : items) {
    if (!item.localPath.empty()) printOut("  found %s\n", baseName(item.localPath));
  }

  runContext run;
  run.baseUrl = baseUrl;
  releases index;
  chooseSource(items, run, index);
  run.scratch = makeScratchDir();
  items[0].newest = newest(index.Database);
  items[1].newest = newest(index.Firmware);

  int sent = 0;
  for (const updateItem& item : items) {
    const std::string bundle = bundleFor(item, run);
    if (bundle.empty()) continue;
    if (sent > 0) {
      printOut("  waiting for the device to restart…\n");
      std::this_thread::sleep_for(kRestartPause);
    }
    if (const error err = send(portPath, bundle)) fatalf("%v", err);
    ++sent;
  }

  if (sent > 0) {
    printOut("all updates applied. Your KYP is restarting with the latest data.\n");
  } else {
    printOut("no updates published yet — nothing to do.\n");
  }
  if (run.scratch.ok()) removeTree(run.scratch.value());
}

}  // namespace kyp
