#include "releases/release_index.h"

#include "base/console.h"
#include "base/format.h"
#include "http/http_address.h"
#include "releases/release_reader.h"

namespace kyp {

error loadReleases(httpClient& client, const std::string& baseUrl, releases& index) {
  const std::string address = baseUrl + "/releases/releases.json";
  result<httpBody> answer = client.get(address);
  if (!answer.ok()) return errorf("cannot reach the update server: %v", answer.err());
  httpBody& body = answer.value();
  // A server in trouble often answers with a JSON error object, which would
  // read as an index with nothing published: only a 200 is an index.
  if (body.status() != 200)
    return errorf("bad releases.json: %s: HTTP %d", redactedAddress(address), body.status());
  if (error err = readReleases(body, index)) return errorf("bad releases.json: %v", err);
  return error();
}

void fetchReleasesOrDie(httpClient& client, const std::string& baseUrl, releases& index) {
  if (error err = loadReleases(client, baseUrl, index)) fatalf("%v", err);
}

}  // namespace kyp
