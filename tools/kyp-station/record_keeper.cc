/*
 * Keeps the service record and the metrics file in step with the events of a run. start opens the
 * record; heard then follows a device by its number, from found, which opens an update, through
 * the accepted bundles to the event that ends it and appends a line to the record. Counts are
 * changed first and the metrics file is then replaced from them. Trouble with either file comes
 * back to the caller as warning events, not as an error.
 */
#include "record_keeper.h"

#include <climits>
#include <utility>

#include <unistd.h>

#include "base/paths.h"
#include "base/replaceable_file.h"
#include "build_config.h"
#include "event_json.h"

namespace kyp {
namespace {

std::string hostName() {
  // The array starts zeroed and its last byte is kept from gethostname, so the name is terminated
  // even where it fills the rest.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

const char* resultOf(eventKind kind) {
  switch (kind) {
    case eventKind::done:
      return "done";
    case eventKind::failed:
      return "failed";
    case eventKind::stopped:
      return "stopped";
    // ended passes four kinds, and skipped is the one left for the default. A new kind that ends
    // an update needs its own case, or it would be recorded as skipped.
    default:
      return "skipped";
  }
}

}  // namespace

recordKeeper::recordKeeper(files paths, const std::vector<settledBundle>& bundles,
                           const slotLabels& labels, writeTrouble& trouble)
    : paths_(std::move(paths)),
      bundles_(bundles),
      labels_(labels),
      trouble_(trouble),
      host_(hostName()) {}

std::vector<stationEvent> recordKeeper::start() {
  std::vector<stationEvent> warnings;
  if (!paths_.Record.empty()) {
    result<serviceRecord> opened = serviceRecord::open(paths_.Record);
    if (opened.ok()) {
      record_.emplace(std::move(opened.value()));
    } else {
      // record_ stays empty, so ended appends nothing, while the metrics are still written.
      trouble("record", opened.err(), warnings);
    }
  }
  writeMetrics(warnings);
  return warnings;
}

std::vector<stationEvent> recordKeeper::heard(const deviceRecord& d, const stationEvent& e) {
  std::vector<stationEvent> warnings;
  switch (e.Event) {
    case eventKind::found:
      // A second found for an open number keeps the first start time and leaves Active alone, so
      // Active goes up once for an open update.
      if (updates_.emplace(d.Number, update{e.Time, {}}).second) ++counts_.Active;
      writeMetrics(warnings);
      break;
    case eventKind::accepted:
      if (auto u = updates_.find(d.Number); u != updates_.end()) u->second.Accepted.insert(e.Kind);
      for (const settledBundle& b : bundles_) {
        // Bytes count when a bundle is accepted, so one that is refused or cut off adds nothing.
        if (b.Kind == e.Kind) counts_.BytesSent += b.Size;
      }
      writeMetrics(warnings);
      break;
    case eventKind::gone:
      // Unplugged before its update began: no update of the run.
      if (updates_.erase(d.Number) > 0) --counts_.Active;
      writeMetrics(warnings);
      break;
    case eventKind::done:
    case eventKind::failed:
    case eventKind::skipped:
    case eventKind::stopped:
      ended(d, e, warnings);
      break;
    default:
      // Kinds that change no count, such as progress, don't rewrite the metrics file.
      break;
  }
  return warnings;
}

void recordKeeper::ended(const deviceRecord& d, const stationEvent& e,
                         std::vector<stationEvent>& warnings) {
  // A skipped device was updated before: its update begins and ends at once.
  update u{e.Time, {}};
  if (auto open = updates_.find(d.Number); open != updates_.end()) {
    // Moved out before the erase, which destroys the entry; entryOf still needs its start time and
    // accepted kinds.
    u = std::move(open->second);
    updates_.erase(open);
    --counts_.Active;
  }
  if (e.Event == eventKind::done) {
    ++counts_.Done;
    counts_.LastDone =
        std::chrono::duration_cast<std::chrono::seconds>(e.Time.time_since_epoch()).count();
  }
  if (e.Event == eventKind::failed) ++counts_.Failed;
  if (e.Event == eventKind::skipped) ++counts_.Skipped;
  if (e.Event == eventKind::stopped) ++counts_.Stopped;
  if (record_) {
    if (error err = record_->append(recordLine(entryOf(d, e, u)))) {
      trouble("record", err, warnings);
    }
  }
  writeMetrics(warnings);
}

serviceEntry recordKeeper::entryOf(const deviceRecord& d, const stationEvent& e,
                                   const update& u) const {
  serviceEntry entry;
  entry.Station = kVersion;
  entry.Host = host_;
  entry.Slot = d.Slot;
  entry.Label = labels_.of(d.Slot);
  entry.Device = d.Identity;
  entry.Node = d.Node;
  entry.Started = rfc3339(u.Started);
  entry.Ended = rfc3339(e.Time);
  entry.Result = resultOf(e.Event);
  if (e.Event == eventKind::failed) entry.Error = e.Error;
  // The bundles of the run are listed whether sent or not: if a device fails after one of two
  // kinds was accepted, that one has Sent true and the other false.
  for (size_t i = 0; i < bundles_.size(); ++i) {
    const settledBundle& b = bundles_[i];
    entry.Bundles.push_back({.Kind = b.Kind,
                             .File = baseName(b.Path),
                             .Source = b.Source,
                             .Size = b.Size,
                             .Sha256 = b.Bytes.Sha256,
                             .Sent = u.Accepted.count(b.Kind) > 0});
  }
  return entry;
}

void recordKeeper::writeMetrics(std::vector<stationEvent>& warnings) {
  if (paths_.Metrics.empty()) return;
  // Looked at before every write, not only at start: a device node put in
  // the file's place meanwhile would be renamed over and lost.
  error err = replaceableFile(paths_.Metrics);
  if (!err) err = replaceFile(paths_.Metrics, metricsText(counts_, kVersion));
  if (err) trouble("metrics", err, warnings);
}

void recordKeeper::trouble(const std::string& what, const error& err,
                           std::vector<stationEvent>& warnings) {
  // note decides whether this error gives a warning; without one, the list stays as it is.
  if (std::optional<stationEvent> warning = trouble_.note(what, err)) {
    warnings.push_back(std::move(*warning));
  }
}

}  // namespace kyp
