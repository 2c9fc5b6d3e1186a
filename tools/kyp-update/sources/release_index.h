#pragma once

#include <string>

#include "sources/http_client.h"
#include "sources/releases.h"

namespace kyp {

// Requests <baseUrl>/releases/releases.json and fills index (empty on entry)
// from the answer. Prints nothing; on any failure it ends the process through
// fatalf: "cannot reach the update server: %v" where the request fails,
// "bad releases.json: %s: HTTP %d" for a final status other than 200, and
// "bad releases.json: %v" where the body is not a readable index.
void fetchReleases(httpClient& client, const std::string& baseUrl, releases& index);

}  // namespace kyp
