// The address parser and the %q formatter. Neither may crash. What %q gives
// must be valid UTF-8 without a raw control character, so that a text from
// outside can't act on the terminal; the same holds for the address parser's
// error texts, which quote what they were given.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/format.h"
#include "http/http_address.h"

namespace {

// Whether s is valid UTF-8 free of C0 and C1 control characters and DEL.
bool safeText(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = p[i];
    if (c < 0x20 || c == 0x7f) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0, min = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2, cp = c & 0x1f, min = 0x80;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3, cp = c & 0x0f, min = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xc0) != 0x80) return false;
      cp = cp << 6 | (p[i + k] & 0x3f);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    if (cp >= 0x80 && cp <= 0x9f) return false;
    i += len;
  }
  return true;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string whole(reinterpret_cast<const char*>(data), size);
  const std::string quoted = kyp::quote(whole);
  check(safeText(quoted) && quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  check(kyp::format("%q", whole) == quoted);

  // The text up to the first NUL, as a C string would hold it: an address,
  // then a reference resolved against it where it parsed.
  FuzzedDataProvider in(data, size);
  const std::string text = in.ConsumeRandomLengthString(512);
  const std::string reference = in.ConsumeRemainingBytesAsString();
  const auto address = kyp::parseAddress(text.substr(0, text.find('\0')));
  if (!address.ok()) {
    check(safeText(address.err().text()));
    return 0;
  }
  check(address.value().Scheme == "http" || address.value().Scheme == "https");
  const auto resolved =
      kyp::resolveAddress(address.value(), reference.substr(0, reference.find('\0')));
  if (!resolved.ok()) check(safeText(resolved.err().text()));
  return 0;
}
