#pragma once

#include <string>

#include "http/http_address.h"

namespace kyp {

// Brings the device up to date: the hazard database and then the firmware,
// each from a file next to the executable or else the newest published
// release, with a pause for the device's restart between two sends. The
// downloads go to a scratch directory that every run makes once the index is
// read and that a completed run deletes. Returns when the run has completed;
// ends the process through fatalf on a failed index fetch, download or send,
// and on a download without a scratch directory.
void updateRun(const std::string& portPath, const httpAddress& base);

}  // namespace kyp
