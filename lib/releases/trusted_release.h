#pragma once

#include <string_view>

#include "base/error.h"
#include "releases/releases.h"

namespace kyp {

// A signature covers the index, and the index vouches for a release's bytes
// only through the size and sha256 it gives: under a trusted key a release
// that is to be downloaded must give both, well formed, or any bytes the
// server sends would pass. No error where it does; else "bad releases.json:
// the <kind> dated "<date>" (file "<file>") gives no sha256; a signed index
// must give each release's size and sha256" ("size", "sha256" or "size and
// sha256"; a malformed one counts as not given).
error digestsGiven(const release& latest, std::string_view kindDisplay);

}  // namespace kyp
