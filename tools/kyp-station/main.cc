// kyp-station: brings every KYP plugged into a service bench up to date, each
// as it arrives, side by side.

#include <cerrno>
#include <cstdlib>
#include <optional>

#include <unistd.h>

#include "base/console.h"
#include "base/escape.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "index_trust.h"
#include "labels.h"
#include "record_keeper.h"
#include "record_report.h"
#include "run/local_bundles.h"
#include "run/process_start.h"
#include "run/scratch_dir.h"
#include "screen_kind.h"
#include "settled_bundles.h"
#include "station.h"
#include "station_options.h"
#include "station_view.h"

namespace {

// With -json, standard output carries the events alone: what is printed
// before them goes to standard error.
class beforeEvents {
 public:
  explicit beforeEvents(bool json) {
    if (!json) return;
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~beforeEvents() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

// With -key, the key and the state of the versions seen; nothing without.
std::optional<kyp::indexTrust> openTrust(const kyp::stationOptions& opts) {
  if (opts.Key.empty()) return std::nullopt;
  kyp::result<kyp::indexTrust> trust =
      kyp::indexTrust::open(opts.Key, opts.State.empty() ? kyp::defaultStateDir() : opts.State);
  if (!trust.ok()) kyp::fatalf("%v", trust.err());
  return std::move(trust.value());
}

std::vector<kyp::settledBundle> settle(const kyp::stationOptions& opts, kyp::scratchDir& scratch) {
  std::optional<kyp::indexTrust> trust = openTrust(opts);
  const std::string searchDir = opts.Dir.empty() ? kyp::searchDirectory() : opts.Dir;
  if (opts.Dir.empty()) {
    kyp::printOut("looking for update files next to the station (%s)…\n", searchDir);
  } else {
    kyp::printOut("looking for update files in %s…\n", searchDir);
  }
  kyp::result<std::vector<kyp::settledBundle>> bundles = kyp::settleBundles(
      searchDir, kyp::httpAddress(opts.Url), scratch,
      opts.Offline ? kyp::bundleSources::localOnly : kyp::bundleSources::localOrServer,
      trust ? &*trust : nullptr);
  if (!bundles.ok()) kyp::fatalf("%v", bundles.err());
  kyp::printOut("every device gets:\n");
  for (const kyp::settledBundle& b : bundles.value()) {
    kyp::printOut("  %s: %s (%s, %d KB)\n", b.Kind, kyp::controlEscaped(kyp::baseName(b.Path)),
                  kyp::controlEscaped(b.Source), b.Size / 1024);
  }
  return std::move(bundles.value());
}

// JSON lines with -json; else the table on a terminal that can take it, the
// plain lines anywhere else.
std::unique_ptr<kyp::stationView> chooseView(const kyp::stationOptions& opts) {
  if (opts.Json) return kyp::jsonView();
  switch (kyp::screenKindOf(::isatty(STDOUT_FILENO) == 1, std::getenv("TERM"),
                            std::getenv("NO_COLOR"))) {
    case kyp::screenKind::plain:
      return kyp::plainView();
    case kyp::screenKind::table:
      return kyp::tableView(false);
    case kyp::screenKind::colourTable:
      return kyp::tableView(true);
  }
  return kyp::plainView();
}

}  // namespace

int main(int argc, char** argv) {
  kyp::startProcess();
  const kyp::stationCommandLine line =
      kyp::checkStationOptions(kyp::parseStationCommandLine(argc, argv));
  if (line.ExitStatus >= 0) {
    kyp::writeOut(line.OutText);
    kyp::writeErr(line.ErrText);
    return line.ExitStatus;
  }
  const kyp::stationOptions& opts = line.Opts;
  if (!opts.Report.empty()) return kyp::printReport(opts.Report, opts.Junit);
  kyp::stationRecords records;
  if (!opts.Labels.empty()) {
    kyp::result<kyp::slotLabels> labels = kyp::slotLabels::load(opts.Labels);
    if (!labels.ok()) {
      kyp::writeErr(kyp::format("kyp-station: -labels: %v\n", labels.err()));
      return 2;
    }
    records.Labels = std::move(labels.value());
  }

  // Removed as main returns; before the devices are watched a fatal end
  // removes it too, since no device has been touched yet.
  kyp::scratchDir scratch;
  std::vector<kyp::settledBundle> bundles;
  {
    const beforeEvents redirect(opts.Json);
    kyp::printOut("Quorvel KYP station\n");
    bundles = settle(opts, scratch);
  }
  const kyp::unique_fd stops = kyp::stopSignals();
  {
    const beforeEvents redirect(opts.Json);
    kyp::printOut("watching %s for devices…\n", kyp::controlEscaped(opts.Dev));
  }

  std::unique_ptr<kyp::stationView> view = chooseView(opts);
  const kyp::runSummary summary = kyp::runStation(opts, bundles, *view, stops, {}, records);
  return summary.Failed.empty() && summary.Stopped.empty() && summary.Warnings.empty() ? 0 : 1;
}
