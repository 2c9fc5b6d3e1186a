#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace kyp {

// An address as the programs carry it, from the base address of -url to the
// files under it. It prints itself (%s, %v, %q) with the password of its user
// information as xxxxx, and %s and %v escape its control characters, so that
// no message can show a password by forgetting to hide it. The text as given
// goes only to the transport, through textForTransport().
class httpAddress {
 public:
  explicit httpAddress(std::string text);

  // This address with tail added to its text, as "<base>/releases/<file>".
  httpAddress followedBy(std::string_view tail) const;

  // The text as given, password included: for the HTTP layer's request alone.
  const std::string& textForTransport() const { return text_; }
  // The text as it may be shown: the password as xxxxx, nothing else changed.
  std::string_view formatted() const { return shown_; }

 private:
  std::string text_;
  std::string shown_;
};

// An absolute http or https address read into its parts, as the HTTP layer
// sends it.
struct addressParts {
  std::string Text;    // the normalised address handed to the transport
  std::string Scheme;  // "http" or "https"
  std::string Host;    // without the brackets of an IPv6 literal
  int Port = 0;        // the scheme's port where none is given
};

// Reads text as an absolute address. Fails as `parse "<text>": <cause>` where it
// can't be read (the cause "net/url: invalid control character in URL" for any
// byte below 0x20 and 0x7F, checked first), or `Get "<text>": unsupported protocol scheme
// "<scheme>"` for any scheme but http and https (a missing one included: none is ever guessed).
result<addressParts> parseAddress(const std::string& text);

// text without its user information, which here runs to the last "@" of all:
// for a proxy, whose user name is as much a credential as its password and
// whose address has no use for an "@" in a path or query.
std::string withoutUserInfo(std::string_view text);

// Resolves reference (a redirect's Location) against base by RFC 3986, with the
// same errors as parseAddress; the address in them is the resolved one where
// resolution succeeded.
result<addressParts> resolveAddress(const addressParts& base, const std::string& reference);

}  // namespace kyp
