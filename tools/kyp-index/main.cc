// kyp-index: makes a release index from a folder of bundles, and checks one
// before it goes out.

#include "base/console.h"
#include "base/out_of_memory.h"
#include "index_maker.h"
#include "index_options.h"

namespace {

int runMake(const kyp::index::indexOptions& opts) {
  kyp::result<std::vector<kyp::index::bundleEntry>> entries = kyp::index::findBundles(opts.Dir);
  if (!entries.ok()) kyp::fatalf("%v", entries.err());
  kyp::writeOut(kyp::index::indexText(entries.value()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kyp::openClosedStandardStreams();
  kyp::ignoreBrokenPipes();
  kyp::endOnAllocationFailure();
  std::vector<std::string_view> args(argv + (argc > 0), argv + argc);
  const kyp::index::indexCommandLine line = kyp::index::parseIndexArguments(args);
  if (line.ExitStatus >= 0) {
    kyp::writeOut(line.OutText);
    kyp::writeErr(line.ErrText);
    return line.ExitStatus;
  }
  if (line.Opts.Command == kyp::index::indexOptions::make) return runMake(line.Opts);
  return 0;
}
