/*
 * Expands a format against its argument list in one pass. formatString has already matched verbs
 * and arguments at compile time, so the loop tests neither the end after a % nor the length of
 * args.
 */
#include "base/format.h"

namespace kyp {
namespace format_detail {

std::string render(std::string_view fmt, const arg* args) {
  std::string out;
  out.reserve(fmt.size() + 32);
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      out += fmt[i];
      continue;
    }
    const char verb = fmt[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    const arg& a = *args++;
    if (verb == 'd') {
      // UINT64_MAX is held as -1; the cast back prints 18446744073709551615.
      out +=
          a.isUnsigned ? std::to_string(static_cast<uint64_t>(a.number)) : std::to_string(a.number);
    } else if (verb == 'q') {
      out += quote(a.text);
    } else if (a.k == kind::shown) {
      out += controlEscaped(a.text);
    } else {
      out += a.text;
    }
  }
  return out;
}

}  // namespace format_detail
}  // namespace kyp
