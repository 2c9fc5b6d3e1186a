#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "bundle_bytes.h"
#include "http/http_address.h"
#include "run/scratch_dir.h"

namespace kyp {

class indexTrust;

// One bundle that every device of a station run receives.
struct settledBundle {
  std::string Kind;    // "hazard database" or "firmware"
  std::string Path;    // the file it was read from
  std::string Source;  // "local file", or the release's date
  int64_t Size = 0;    // in bytes
  // What every device receives: the bytes as read once, the same that were
  // held to the index, with their digest and the file's stamp.
  bundleBytes Bytes;
};

// Where bundles may come from: local files, and the server for what is not
// here; or local files alone, never a byte fetched.
enum class bundleSources { localOrServer, localOnly };

// Settles the bundles as the update run does: the greatest local
// "*kyp-db-*.kydb" and "*kyp-fw-*.bin" in searchDir win, each read once (what
// is checked is what is sent); whatever is missing is
// the newest release that <base>/releases/releases.json lists, the index
// fetched once and each file downloaded into a scratch directory, which is
// made at the first download and handed to scratch once every bundle is
// settled (a failure removes it).
// A downloaded file whose release gives "size" or "sha256" must match them;
// a release to be fetched whose size or sha256 no file can meet refuses the
// index before anything is downloaded.
// Prints kyp-update's lines for the search, the source and the downloads.
// With localOnly a kind that has no local file is an error, and nothing is
// fetched.
// Gives the bundles in the order they are sent, or the first error: the
// index's ("cannot reach the update server: ...", "bad releases.json: ..."),
// "download: ...", a mismatch, "-offline: no <kind> in <dir>", or "nothing to
// send" where there is nothing.
// With trust (-key), local bundles must be those of searchDir's signed index
// and the server's index must be signed (indexTrust's errors), and every
// release to be fetched must give its size and sha256 (digestsGiven's error).
result<std::vector<settledBundle>> settleBundles(const std::string& searchDir,
                                                 const httpAddress& base, scratchDir& scratch,
                                                 bundleSources sources,
                                                 indexTrust* trust = nullptr);

}  // namespace kyp
