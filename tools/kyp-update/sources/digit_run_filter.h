#pragma once

#include <cstddef>
#include <string_view>

namespace kyp {

// Shortens each run of digits outside JSON strings: a number's mantissa runs
// (integer part, fraction) keep their first 20 digits and an exponent keeps
// its first one. Everything else passes unchanged. The filter is a small lexer
// whose state carries over from one piece of the text to the next, so the
// text may be cut anywhere.
//
// Why it exists: the JSON parser computes every number it meets, even where it
// is handed on as text, and refuses one whose value overflows a double
// ("1e999999", a mantissa of 400 digits). Such numbers are valid JSON, and an
// index may carry them under keys that we skip, so they must not fail the read.
//
// Why shortening never changes a result:
// - a run is never emptied, and digits carry no syntax of their own beyond
//   "is there one" and "a leading 0 may not be followed by another digit",
//   which the first two digits decide; so every text keeps its validity and a
//   syntax error stands at the same character;
// - the one number we read, a release's int64, is read from the shortened
//   text: a mantissa of 20 or more digits, which the filter keeps at 20 or
//   more, is beyond the int64 range either way (its first digit cannot be 0,
//   as "0" followed by a digit is a syntax error), and a fraction or an
//   exponent makes it a wrong type however many digits they have;
// - digits inside strings, the only other place where they carry a value,
//   are left alone.
class digitRunFilter {
 public:
  // Writes the filtered piece to out, which has room for piece.size() bytes;
  // returns the end of what was written.
  char* apply(std::string_view piece, char* out);

 private:
  bool inString_ = false;
  bool escaped_ = false;
  size_t digits_ = 0;              // length of the digit run in progress
  size_t digitLimit_ = 0;          // how many of its digits are kept
  char prev_ = ' ', prev2_ = ' ';  // the last two characters outside digit runs
};

}  // namespace kyp
