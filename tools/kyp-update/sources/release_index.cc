#include "sources/release_index.h"

#include "base/console.h"
#include "sources/release_reader.h"

namespace kyp {

void fetchReleases(httpClient& client, const std::string& baseUrl, releases& index) {
  const std::string address = baseUrl + "/releases/releases.json";
  result<httpBody> answer = client.get(address);
  if (!answer.ok()) fatalf("cannot reach the update server: %v", answer.err());
  httpBody& body = answer.value();
  // A server in trouble often answers with a JSON error object, which would
  // read as an index with nothing published: only a 200 is an index.
  if (body.status() != 200) fatalf("bad releases.json: %s: HTTP %d", address, body.status());
  if (error err = readReleases(body, index)) fatalf("bad releases.json: %v", err);
}

}  // namespace kyp
