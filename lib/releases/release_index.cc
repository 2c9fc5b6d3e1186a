#include "releases/release_index.h"

#include "base/console.h"
#include "base/format.h"
#include "releases/release_reader.h"

namespace kyp {

error loadReleases(httpClient& client, const httpAddress& base, releases& index) {
  const httpAddress address = base.followedBy("/releases/releases.json");
  result<httpBody> answer = client.get(address);
  if (!answer.ok()) return errorf("cannot reach the update server: %v", answer.err());
  httpBody& body = answer.value();
  // A server in trouble often answers with a JSON error object, which would
  // read as an index with nothing published: only a 200 is an index.
  if (body.status() != 200) return errorf("bad releases.json: %s: HTTP %d", address, body.status());
  if (error err = readReleases(body, index)) return errorf("bad releases.json: %v", err);
  return error();
}

void fetchReleasesOrDie(httpClient& client, const httpAddress& base, releases& index) {
  if (error err = loadReleases(client, base, index)) fatalf("%v", err);
}

}  // namespace kyp
