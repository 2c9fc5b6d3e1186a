#include "sources/digit_run_filter.h"

#include <cstring>

namespace kyp {

char* digitRunFilter::apply(std::string_view piece, char* out) {
  const char* in = piece.data();
  const char* const last = in + piece.size();
  while (in != last) {
    if (inString_ && !escaped_) {
      // The bulk of an index is string content: copy up to the next quote or
      // backslash at once.
      const char* stop = in;
      while (stop != last && *stop != '"' && *stop != '\\') ++stop;
      std::memcpy(out, in, static_cast<size_t>(stop - in));
      out += stop - in;
      in = stop;
      if (in == last) break;
    }
    const char c = *in++;
    if (inString_) {
      *out++ = c;
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        inString_ = false;
      }
      continue;
    }
    if (c >= '0' && c <= '9') {
      if (digits_ == 0) {
        // One digit of an exponent keeps its syntax; 20 of a mantissa keep
        // every integer beyond the signed 64-bit range beyond it.
        const bool exponent = prev_ == 'e' || prev_ == 'E' ||
                              ((prev_ == '+' || prev_ == '-') && (prev2_ == 'e' || prev2_ == 'E'));
        digitLimit_ = exponent ? 1 : 20;
      }
      if (++digits_ <= digitLimit_) *out++ = c;
      continue;
    }
    digits_ = 0;
    *out++ = c;
    inString_ = c == '"';
    prev2_ = prev_;
    prev_ = c;
  }
  return out;
}

}  // namespace kyp
