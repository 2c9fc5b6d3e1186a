#pragma once

#include <string>

#include "base/error.h"
#include "sources/http_client.h"
#include "sources/releases.h"

namespace kyp {

// Requests <baseUrl>/releases/releases.json once, reads it into index (empty
// on entry) with the release reader, and gives the body itself, for what the
// index says beyond the reader's fields. Fails as loadReleases does:
// "cannot reach the update server: %v", "bad releases.json: %s: HTTP %d",
// "bad releases.json: %v".
result<std::string> fetchIndexBody(httpClient& client, const std::string& baseUrl, releases& index);

}  // namespace kyp
