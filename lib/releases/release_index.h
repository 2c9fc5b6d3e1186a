#pragma once

#include <string>

#include "base/error.h"
#include "http/http_address.h"
#include "http/http_client.h"
#include "releases/releases.h"

namespace kyp {

// Requests <base>/releases/releases.json and fills index (empty on entry)
// from the answer; prints nothing. Fails with "cannot reach the update server:
// %v" where the request fails, "bad releases.json: %s: HTTP %d" for a final
// status other than 200, and "bad releases.json: %v" where the body is not a
// readable index.
error loadReleases(httpClient& client, const httpAddress& base, releases& index);

// loadReleases for the update run: a failure ends the process through fatalf
// with the error's line.
void fetchReleasesOrDie(httpClient& client, const httpAddress& base, releases& index);

}  // namespace kyp
