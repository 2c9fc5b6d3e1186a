#pragma once

#include <string>
#include <string_view>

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

// text as it may be printed: a password in the user information of an
// address ("scheme://user:password@host...") shown as "xxxxx", and nothing
// else changed. The user information runs to the last "@" before the first "/"
// or "?" after the "//", so that a "#" or "@" that someone left unencoded in a
// password is hidden with the rest of it.
std::string redactedAddress(std::string_view text);

// text without its user information, which here runs to the last "@" of all:
// for a proxy, whose user name is as much a credential as its password and
// whose address has no use for an "@" in a path or query.
std::string withoutUserInfo(std::string_view text);

// Resolves reference (a redirect's Location) against base by RFC 3986, with the
// same errors as parseAddress; the address in them is the resolved one where
// resolution succeeded.
result<httpAddress> resolveAddress(const httpAddress& base, const std::string& reference);

}  // namespace kyp
