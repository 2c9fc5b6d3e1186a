// kyp-index: makes a release index from a folder of bundles, and checks one
// before it goes out.

#include <ctime>
#include <memory>
#include <optional>

#include "base/console.h"
#include "base/out_of_memory.h"
#include "file_source.h"
#include "hashing_source.h"
#include "http/http_client.h"
#include "index_check.h"
#include "index_maker.h"
#include "index_options.h"
#include "index_signing.h"
#include "keygen.h"
#include "published_files.h"
#include "served_checks.h"
#include "signature_check.h"

namespace {

using namespace kyp::index;

// The notes go to standard error and the index to standard output, so that redirecting the output
// to a file keeps the notes out of the index.
int runMake(const indexOptions& opts) {
  kyp::result<std::vector<bundleEntry>> entries = findBundles(opts.Dir);
  if (!entries.ok()) kyp::fatalf("%v", entries.err());
  kyp::writeErr(timeDatedNotes(entries.value()));
  kyp::writeOut(indexText(entries.value()));
  return 0;
}

int runKeygen(const indexOptions& opts) {
  kyp::result<std::string> made = makeKeyPair(opts.KeyName);
  if (!made.ok()) kyp::fatalf("%v", made.err());
  kyp::writeOut(made.value());
  return 0;
}

int runSign(const indexOptions& opts) {
  // A SignVersion of 0 or less stands for none given and is passed on as nullopt, not as a number.
  const signRequest request{
      .KeyPath = opts.Key,
      .File = opts.File,
      .Version = opts.SignVersion > 0 ? std::optional<uint64_t>(opts.SignVersion) : std::nullopt,
      .ExpiresDays = opts.ExpiresDays};
  kyp::result<std::string> done = signIndexFile(request, std::time(nullptr));
  if (!done.ok()) kyp::fatalf("%v", done.err());
  kyp::writeOut(done.value());
  return 0;
}

// Without a key option there is no key and no signature check. A key that was asked for but can't
// be read ends the run, so the check never goes on silently without it.
std::optional<kyp::publicKey> publicKeyOption(const indexOptions& opts) {
  if (opts.Key.empty()) return std::nullopt;
  kyp::result<kyp::publicKey> key = kyp::readPublicKeyFile(opts.Key);
  if (!key.ok()) kyp::fatalf("%v", key.err());
  return key.value();
}

// check -key: the index read to its end, and its signature beside it.
std::vector<finding> checkSignature(const kyp::publicKey& key, hashingSource& index,
                                    const indexOptions& opts, kyp::httpClient& client) {
  // The hash comes from the same source that checkIndex read through, so the signature is judged
  // against the very bytes that were checked, without a second download. This has to run after
  // checkIndex.
  kyp::result<kyp::fileHash> hash = index.finish();
  if (!hash.ok()) kyp::fatalf("%v", hash.err());
  const foundSignature found =
      opts.File.empty()
          ? signatureOnServer(client,
                              kyp::httpAddress(opts.Url).followedBy("/releases/releases.json"))
          : signatureBesideFile(opts.File);
  return signatureFindings(key, hash.value(), found, std::time(nullptr));
}

// The index to read: the file, standard input, or the server's.
std::unique_ptr<kyp::byteSource> openIndex(const indexOptions& opts, kyp::httpClient& client,
                                           std::string& name) {
  // An empty File means the server's index. The name set here is what checkIndex is given to call
  // the index by.
  if (opts.File.empty()) {
    const kyp::httpAddress address =
        kyp::httpAddress(opts.Url).followedBy("/releases/releases.json");
    name = address.formatted();
    kyp::result<kyp::httpBody> answer = client.get(address);
    if (!answer.ok()) kyp::fatalf("cannot reach the update server: %v", answer.err());
    // The body of any other status, such as an error page with a 404, would otherwise be checked
    // as if it were the index.
    if (answer.value().status() != 200)
      kyp::fatalf("%s: HTTP %d", address, answer.value().status());
    return std::make_unique<kyp::httpBody>(std::move(answer.value()));
  }
  name = opts.File == "-" ? "<stdin>" : opts.File;
  kyp::result<std::unique_ptr<fileSource>> file = fileSource::open(opts.File);
  if (!file.ok()) kyp::fatalf("%v", file.err());
  return std::move(file.value());
}

// Reads the index once from start to end: checkIndex pulls it through hashing, and the listed
// files it meets go to onFile. Findings about files and about the signature are gathered apart and
// joined to the report afterwards. source has to outlive hashing, which reads from it.
int runCheck(const indexOptions& opts) {
  kyp::httpClient client;
  std::string name;
  std::unique_ptr<kyp::byteSource> source = openIndex(opts, client, name);
  // Read ahead of the check, so that a bad key file ends the run before a long index is gone
  // through.
  const std::optional<kyp::publicKey> key = publicKeyOption(opts);
  hashingSource hashing(*source);
  findingList fileFindings;
  std::function<void(const listedFile&)> onFile;
  std::unique_ptr<servedChecks> served;
  // A root folder takes precedence over an address. With neither, onFile stays empty and the
  // listed files themselves are not looked at.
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
      checkIndex(hashing, name, std::time(nullptr), onFile, lazyPlaces);
  if (!checked.ok()) kyp::fatalf("%v", checked.err());
  checkReport& report = checked.value();
  // Set before findings are added and the exit status is worked out, since the rules table can
  // give a rule another severity when there is a key.
  report.WithKey = key.has_value();
  findingList signatureFound;
  if (key) {
    for (finding& f : checkSignature(*key, hashing, opts, client)) signatureFound.add(std::move(f));
  }
  // With served checks the list is still empty here, as the callback that fills it belongs to the
  // root folder case; the assignment loses nothing.
  if (served) fileFindings = served->finish();
  addFindings(report, std::move(fileFindings));
  // Comes after the files' findings are added, so that their places are filled in too, and before
  // the signature's, which fillPlaces does not get to see. Standard input can't be opened a second
  // time, hence lazyPlaces leaves it out.
  if (lazyPlaces) {
    kyp::result<std::unique_ptr<fileSource>> again = fileSource::open(opts.File);
    if (!again.ok()) kyp::fatalf("%v", again.err());
    if (const kyp::error err = fillPlaces(report.Findings, *again.value())) kyp::fatalf("%v", err);
  }
  addFindings(report, std::move(signatureFound));
  kyp::writeOut(opts.Json ? jsonReport(report) : textReport(report));
  return exitStatus(report, opts.Strict);
}

}  // namespace

int runIndex(int argc, char** argv) {
  // Goes before anything that opens a descriptor: the system hands out the lowest free number, so
  // with 1 closed the next file opened would receive the output.
  kyp::openClosedStandardStreams();
  kyp::ignoreBrokenPipes();
  kyp::endOnAllocationFailure();
  // Skips the program's name. With an argc of 0 the range starts at argv itself and is empty,
  // where argv + 1 would start past its end.
  const std::vector<std::string_view> args(argv + (argc > 0), argv + argc);
  const indexCommandLine line = parseIndexArguments(args);
  // A status of 0 or more means that parsing has settled the run, and its texts are all there is
  // to show; a negative one means there is a command to carry out.
  if (line.ExitStatus >= 0) {
    kyp::writeOut(line.OutText);
    kyp::writeErr(line.ErrText);
    return line.ExitStatus;
  }
  switch (line.Opts.Command) {
    case indexOptions::make:
      return runMake(line.Opts);
    case indexOptions::keygen:
      return runKeygen(line.Opts);
    case indexOptions::sign:
      return runSign(line.Opts);
    case indexOptions::check:
      break;
  }
  return runCheck(line.Opts);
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
