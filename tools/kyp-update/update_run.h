#pragma once

#include <optional>
#include <string>

#include "http/http_address.h"
#include "minisign/public_key.h"

namespace kyp {

// Brings the device up to date: the hazard database and then the firmware,
// each from a file next to the executable or else the newest published
// release, with a pause for the device's restart between two sends. The
// downloads go to a scratch directory that every run makes once the index is
// read and that a completed run deletes. Returns when the run has completed;
// ends the process through fatalf on a failed index fetch, download or send,
// and on a download without a scratch directory. With a trusted key the index
// counts only with a valid, unexpired signature of that key beside it
// (loadSignedReleases), checked before anything is downloaded or sent.
void updateRun(const std::string& portPath, const httpAddress& base,
               const std::optional<publicKey>& trusted);

}  // namespace kyp
