// kyp-update: brings a hazard database and a firmware image onto a KYP.

#include <optional>

#include "base/console.h"
#include "build_config.h"
#include "minisign/public_key.h"
#include "options.h"
#include "run/process_start.h"
#include "serial/find_port.h"
#include "serial/upload.h"
#include "update_run.h"

namespace {

// A port named by the user is taken as given and findPort is not called; only an empty one,
// whether left out or given as "-port=", starts the search.
std::string settlePort(const std::string& requested) {
  if (!requested.empty()) return requested;
  std::string port = kyp::findPort();
  if (port.empty()) {
    kyp::fatalf(
        "no KYP found — plug the device in with its USB cable (and pass -port to override)");
  }
  return port;
}

// The key whose signature the index must carry, where the build names one.
std::optional<kyp::publicKey> trustedKey() {
  // An empty key means no signature is demanded of the index, whereas a key that is present but
  // doesn't parse ends the run.
  if (*kyp::kTrustedKey == '\0') return std::nullopt;
  kyp::result<kyp::publicKey> key = kyp::parsePublicKeyLine(kyp::kTrustedKey);
  if (!key.ok()) kyp::fatalf("bad releases.json: signature: built-in %v", key.err());
  return key.value();
}

}  // namespace

int main(int argc, char** argv) {
  kyp::startProcess();
  const kyp::commandLine line = kyp::parseCommandLine(argc, argv);
  // parseCommandLine prints nothing itself, so its texts go out here; -1 means carry on.
  if (line.ExitStatus >= 0) {
    kyp::writeOut(line.OutText);
    kyp::writeErr(line.ErrText);
    return line.ExitStatus;
  }
  const kyp::options& opts = line.Opts;
  kyp::printOut("Quorvel KYP updater\n");
  const std::string port = settlePort(opts.port);
  kyp::printOut("device port: %s\n", port);
  // "-file=" also leaves this empty and so selects the update run.
  if (opts.file.empty()) {
    kyp::updateRun(port, kyp::httpAddress(opts.url), trustedKey());
    return 0;
  }
  if (const kyp::error err = kyp::send(port, opts.file)) kyp::fatalf("%v", err);
  kyp::printOut("done.\n");
  return 0;
}
