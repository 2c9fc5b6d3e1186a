/*
 * Fetches the release index from the update server, parses it into the caller's releases and
 * returns the text it was parsed from. The body is first read to its end and then parsed from
 * memory, so the text returned is the very one the index was read from.
 */
#include "index_body.h"

#include "base/format.h"
#include "sources/byte_source.h"
#include "sources/release_reader.h"

namespace kyp {
namespace {

// The kept body, handed to the reader in one piece.
class wholeBody final : public byteSource {
 public:
  // Keeps a view, not a copy: the text must outlive this object.
  explicit wholeBody(std::string_view text) : text_(text) {}
  result<std::string_view> next() override { return std::exchange(text_, {}); }

 private:
  std::string_view text_;
};

result<std::string> readBody(httpBody& body) {
  std::string text;
  for (;;) {
    result<std::string_view> piece = body.next();
    if (!piece.ok()) return piece.err();
    // An empty piece marks the end of the body. An error before it drops what was read so far.
    if (piece.value().empty()) return text;
    text += piece.value();
  }
}

}  // namespace

result<std::string> fetchIndexBody(httpClient& client, const std::string& baseUrl,
                                   releases& index) {
  const std::string address = baseUrl + "/releases/releases.json";
  result<httpBody> answer = client.get(address);
  if (!answer.ok()) return errorf("cannot reach the update server: %v", answer.err());
  // Refers into answer, which therefore has to live until the body is read.
  httpBody& body = answer.value();
  // Any status but 200 ends here, so an error page is never parsed as an index.
  if (body.status() != 200) return errorf("bad releases.json: %s: HTTP %d", address, body.status());
  result<std::string> text = readBody(body);
  if (!text.ok()) return errorf("bad releases.json: %v", text.err());
  wholeBody whole(text.value());
  if (error err = readReleases(whole, index)) return errorf("bad releases.json: %v", err);
  return text;
}

}  // namespace kyp
