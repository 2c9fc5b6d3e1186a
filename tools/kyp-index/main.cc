// kyp-index: makes a release index from a folder of bundles, and checks one
// before it goes out.

#include <ctime>
#include <memory>

#include "base/console.h"
#include "base/out_of_memory.h"
#include "file_source.h"
#include "http/http_client.h"
#include "index_check.h"
#include "index_maker.h"
#include "index_options.h"
#include "published_files.h"
#include "served_checks.h"

namespace {

using namespace kyp::index;

int runMake(const indexOptions& opts) {
  kyp::result<std::vector<bundleEntry>> entries = findBundles(opts.Dir);
  if (!entries.ok()) kyp::fatalf("%v", entries.err());
  kyp::writeErr(timeDatedNotes(entries.value()));
  kyp::writeOut(indexText(entries.value()));
  return 0;
}

// The index to read: the file, standard input, or the server's.
std::unique_ptr<kyp::byteSource> openIndex(const indexOptions& opts, kyp::httpClient& client,
                                           std::string& name) {
  if (opts.File.empty()) {
    const kyp::httpAddress address =
        kyp::httpAddress(opts.Url).followedBy("/releases/releases.json");
    name = address.formatted();
    kyp::result<kyp::httpBody> answer = client.get(address);
    if (!answer.ok()) kyp::fatalf("cannot reach the update server: %v", answer.err());
    if (answer.value().status() != 200)
      kyp::fatalf("%s: HTTP %d", address, answer.value().status());
    return std::make_unique<kyp::httpBody>(std::move(answer.value()));
  }
  name = opts.File == "-" ? "<stdin>" : opts.File;
  kyp::result<std::unique_ptr<fileSource>> file = fileSource::open(opts.File);
  if (!file.ok()) kyp::fatalf("%v", file.err());
  return std::move(file.value());
}

int runCheck(const indexOptions& opts) {
  kyp::httpClient client;
  std::string name;
  std::unique_ptr<kyp::byteSource> source = openIndex(opts, client, name);
  findingList fileFindings;
  std::function<void(const listedFile&)> onFile;
  std::unique_ptr<servedChecks> served;
  if (!opts.Root.empty()) {
    onFile = [&](const listedFile& f) {
      for (finding& x : checkPublishedFile(f, pathUnder(opts.Root, f.File)))
        fileFindings.add(std::move(x));
    };
  } else if (!opts.Url.empty()) {
    served = std::make_unique<servedChecks>(kyp::httpAddress(opts.Url));
    onFile = [&](const listedFile& f) { served->add(f); };
  }
  // A file can be read twice: the places of the findings are worked out
  // then, and the first reading goes at the speed of the scan.
  const bool lazyPlaces = !opts.File.empty() && opts.File != "-";
  kyp::result<checkReport> checked =
      checkIndex(*source, name, std::time(nullptr), onFile, lazyPlaces);
  if (!checked.ok()) kyp::fatalf("%v", checked.err());
  checkReport& report = checked.value();
  if (served) fileFindings = served->finish();
  addFindings(report, std::move(fileFindings));
  if (lazyPlaces) {
    kyp::result<std::unique_ptr<fileSource>> again = fileSource::open(opts.File);
    if (!again.ok()) kyp::fatalf("%v", again.err());
    if (const kyp::error err = fillPlaces(report.Findings, *again.value())) kyp::fatalf("%v", err);
  }
  kyp::writeOut(opts.Json ? jsonReport(report) : textReport(report));
  return exitStatus(report, opts.Strict);
}

}  // namespace

int runIndex(int argc, char** argv) {
  kyp::openClosedStandardStreams();
  kyp::ignoreBrokenPipes();
  kyp::endOnAllocationFailure();
  const std::vector<std::string_view> args(argv + (argc > 0), argv + argc);
  const indexCommandLine line = parseIndexArguments(args);
  if (line.ExitStatus >= 0) {
    kyp::writeOut(line.OutText);
    kyp::writeErr(line.ErrText);
    return line.ExitStatus;
  }
  return line.Opts.Command == indexOptions::make ? runMake(line.Opts) : runCheck(line.Opts);
}

int main(int argc, char** argv) {
  // What the libraries throw beyond a failed allocation (which ends the run by
  // itself) is a fault of ours; it still ends in one error line.
  try {
    return runIndex(argc, argv);
  } catch (const std::exception& e) {
    kyp::fatalf("%s", std::string(e.what()));
  }
}
