#pragma once

#include <string>

#include "base/error.h"

namespace kyp {

// An absolute http or https address as the HTTP layer sends it.
struct httpAddress {
  std::string Text;    // the normalised address handed to the transport
  std::string Scheme;  // "http" or "https"
  std::string Host;    // without the brackets of an IPv6 literal
  int Port = 0;        // the scheme's port where none is given
};

// Reads text as an absolute address. Fails as `parse "<text>": <cause>` where it
// can't be read (the cause "net/url: invalid control character in URL" for any
// byte below 0x20 and 0x7F, checked first), or `Get "<text>": unsupported protocol scheme
// "<scheme>"` for any scheme but http and https (a missing one included: none is ever guessed).
result<httpAddress> parseAddress(const std::string& text);

// Resolves reference (a redirect's Location) against base by RFC 3986, with the
// same errors as parseAddress; the address in them is the resolved one where
// resolution succeeded.
result<httpAddress> resolveAddress(const httpAddress& base, const std::string& reference);

}  // namespace kyp
