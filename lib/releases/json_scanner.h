#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/error.h"
#include "releases/json_syntax_error.h"

namespace kyp {

// What a JSON scanner reports, each at the byte offset where it begins.
enum class jsonToken : uint8_t {
  object,
  array,
  key,
  string,
  number,
  trueLiteral,
  falseLiteral,
  nullLiteral,
};

// Containers may nest this deep; the value at the top counts as the first level.
inline constexpr int kJsonMaxDepth = 10000;

// How a scanner finds the end of a run of plain string bytes: eight bytes at a
// time, which every build can do, or sixteen with SSE2 where the target has it.
enum class jsonRunScan : uint8_t { plain, sse2 };
#if defined(__SSE2__)
inline constexpr jsonRunScan kJsonRunScan = jsonRunScan::sse2;
#else
inline constexpr jsonRunScan kJsonRunScan = jsonRunScan::plain;
#endif

// An incremental JSON scanner: it is fed the text piece by piece, checks its
// syntax as RFC 8259 has it, and reports what it reads to a handler as it goes,
// keeping nothing of the text itself. Pieces may be cut anywhere and need not
// outlive the call that feeds them. It stops right after the first value.
//
// The handler is a class with
//   bool begin(jsonToken token, uint64_t at);
//     A token begins at byte offset at (for a container or a string, its
//     opening bracket or quote). Returning false skips it: its text, and for a
//     container everything inside, is still checked but never reported, its
//     end included; skipping costs no memory however long or deep it is.
//   void text(std::string_view part);
//     The next part of a key or string (escapes undone: the text as UTF-8,
//     with U+FFFD for a \u escape of a lone surrogate; bytes of the input that
//     are not UTF-8 are handed on as they are) or of a number (as written).
//     Parts are valid only for the call.
//   void end(uint64_t at);
//     The token begun last (a container: the innermost open one) ends just
//     before offset at.
// Literals are told by their token alone; begin comes once the first letter is
// read, so it may be followed by a syntax error instead of end.
//
// Syntax errors read as "invalid character 'x' <where>", naming the byte at
// which the text stopped being JSON; opening a container deeper than
// kJsonMaxDepth is "invalid character '[' exceeded max depth" at its bracket.
//
// runScan picks how plain string bytes are passed over; both ways read the
// same, and the default is the fastest that the target has.
template <class Handler, jsonRunScan runScan = kJsonRunScan>
class jsonScanner {
 public:
  explicit jsonScanner(Handler& handler) : handler_(handler) {}

  // Scans the next piece of the text, up to the end of the first value.
  // Returns the first syntax error; once there is one, or once the value has
  // ended, further pieces are ignored.
  error feed(std::string_view piece) {
    if (state_ == st::done || state_ == st::failed) return failure_;
    const char* p = piece.data();
    const char* const e = p + piece.size();
    pieceStart_ = p;
    p = run(p, e);
    if (state_ != st::failed && state_ != st::done) flushPart(e);
    before_ += static_cast<uint64_t>(p - piece.data());
    return failure_;
  }

  // The text has ended: "EOF" where it held nothing but white space,
  // "unexpected EOF" where it ended inside the value.
  error finish() {
    if (state_ == st::done || state_ == st::failed) return failure_;
    if (depth_ == 0 && numberMayEnd()) {
      endToken(before_);
      state_ = st::done;
      return failure_;
    }
    return error(started_ ? "unexpected EOF" : "EOF");
  }

  // Whether the first value has ended (and no more text is wanted).
  bool done() const { return state_ == st::done; }
  // Bytes of text scanned so far.
  uint64_t offset() const { return before_; }

 private:
  enum class st : uint8_t {
    value,            // a value, as at the top or after ':' or ','
    valueOrArrayEnd,  // after '['
    keyOrObjectEnd,   // after '{'
    key,              // after ',' in an object
    colon,            // after a key
    afterValue,       // ',' or the end of the container
    string,
    escape,     // after '\' in a string
    escapeHex,  // in the four hex digits of "\u"
    minus,      // after '-'
    zero,       // after an integer part: '.', 'e' or the end
    integer,    // in the digits of an integer part that began with 1-9
    dot,        // after '.'
    fraction,   // in the fraction's digits
    exponent,   // after 'e'
    exponentSign,
    exponentDigits,
    literal,
    done,
    failed,
  };

  // Runs the state machine over [p, e); returns where it stopped.
  [[gnu::flatten]] const char* run(const char* p, const char* const e) {
    while (p < e) {
      switch (state_) {
        case st::value:
          p = skipSpace(p, e);
          if (p < e) p = beginValue(p, e);
          break;
        case st::valueOrArrayEnd:
          p = skipSpace(p, e);
          if (p < e) p = *p == ']' ? closeContainer(p) : beginValue(p, e);
          break;
        case st::keyOrObjectEnd:
          p = skipSpace(p, e);
          if (p < e && *p == '}') {
            p = closeContainer(p);
            break;
          }
          [[fallthrough]];
        case st::key:
          p = skipSpace(p, e);
          if (p < e) p = *p == '"' ? beginString(p, e, jsonToken::key) : fail(p, kWhereKey);
          break;
        case st::colon:
          p = skipSpace(p, e);
          if (p < e) p = *p == ':' ? nextValue(p + 1, e) : fail(p, "after object key");
          break;
        case st::afterValue:
          p = skipSpace(p, e);
          if (p < e) p = afterValue(p, e);
          break;
        case st::string:
          p = inString(p, e);
          break;
        case st::escape:
          p = escape(p);
          break;
        case st::escapeHex:
          p = escapeHex(p);
          break;
        case st::literal:
          p = inLiteral(p);
          break;
        case st::done:
        case st::failed:
          return p;
        default:
          p = inNumber(p, e);
          break;
      }
    }
    return p;
  }

  static constexpr const char* kWhereValue = "looking for beginning of value";
  static constexpr const char* kWhereKey = "looking for beginning of object key string";

  static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  uint64_t at(const char* p) const { return before_ + static_cast<uint64_t>(p - pieceStart_); }

  // Most indexes are written without white space: one test for that.
  const char* skipSpace(const char* p, const char* e) const {
    while (p < e && static_cast<unsigned char>(*p) <= ' ' && isSpace(*p)) ++p;
    return p;
  }

  const char* fail(const char* p, std::string_view where) {
    failure_ = jsonSyntaxError(*p, where);
    state_ = st::failed;
    return p;
  }

  // Whether the handler is told of a token that begins here: not inside a
  // container that it skips, and not where it says no.
  [[gnu::always_inline]] bool report(jsonToken token, const char* p) {
    return skipFrom_ < 0 && handler_.begin(token, at(p));
  }

  const char* beginValue(const char* p, const char* e) {
    started_ = true;
    const char c = *p;
    if (c == '"') return beginString(p, e, jsonToken::string);
    if (c == '{') return openContainer(p, jsonToken::object, st::keyOrObjectEnd);
    if (c == '[') return openContainer(p, jsonToken::array, st::valueOrArrayEnd);
    if (c == '-' || isDigit(c)) {
      reading_ = report(jsonToken::number, p);
      partStart_ = p;
      state_ = c == '-' ? st::minus : c == '0' ? st::zero : st::integer;
      return inNumber(p + 1, e);
    }
    if (c == 't') return beginLiteral(p, jsonToken::trueLiteral, "true");
    if (c == 'f') return beginLiteral(p, jsonToken::falseLiteral, "false");
    if (c == 'n') return beginLiteral(p, jsonToken::nullLiteral, "null");
    return fail(p, kWhereValue);
  }

  // A value has ended just before p.
  void valueEnded() { state_ = depth_ == 0 ? st::done : st::afterValue; }

  [[gnu::always_inline]] void endToken(uint64_t end) {
    if (reading_) handler_.end(end);
    reading_ = false;
  }

  // -- Containers --

  const char* openContainer(const char* p, jsonToken token, st next) {
    if (depth_ == kJsonMaxDepth) return fail(p, "exceeded max depth");
    if (!report(token, p) && skipFrom_ < 0) skipFrom_ = depth_;
    const uint64_t bit = uint64_t{1} << (depth_ % 64);
    inObject_ = token == jsonToken::object;
    if (inObject_) {
      objects_[depth_ / 64] |= bit;
    } else {
      objects_[depth_ / 64] &= ~bit;
    }
    ++depth_;
    state_ = next;
    return p + 1;
  }

  const char* closeContainer(const char* p) {
    --depth_;
    inObject_ = depth_ > 0 && objects_[(depth_ - 1) / 64] >> ((depth_ - 1) % 64) & 1;
    if (skipFrom_ == depth_) {
      skipFrom_ = -1;
    } else if (skipFrom_ < 0) {
      handler_.end(at(p + 1));
    }
    valueEnded();
    return p + 1;
  }

  const char* afterValue(const char* p, const char* e) {
    const char c = *p;
    if (inObject_) {
      if (c == ',') return nextKey(p + 1, e);
      if (c == '}') return closeContainer(p);
      return fail(p, "after object key:value pair");
    }
    if (c == ',') return nextValue(p + 1, e);
    if (c == ']') return closeContainer(p);
    return fail(p, "after array element");
  }

  // After ':' or ',': the next token is begun at once where the piece holds
  // it, which saves a turn of the state machine per token. Never the other
  // way round (a token's end goes back to run), so the calls stay shallow.
  const char* nextValue(const char* p, const char* e) {
    state_ = st::value;
    p = skipSpace(p, e);
    return p < e ? beginValue(p, e) : p;
  }
  const char* nextKey(const char* p, const char* e) {
    state_ = st::key;
    p = skipSpace(p, e);
    if (p == e) return p;
    return *p == '"' ? beginString(p, e, jsonToken::key) : fail(p, kWhereKey);
  }

  // -- Strings --

  const char* beginString(const char* p, const char* e, jsonToken token) {
    isKey_ = token == jsonToken::key;
    reading_ = report(token, p);
    state_ = st::string;
    return inString(p + 1, e);
  }

  // The first byte in [p, e) that ends a run of plain string bytes: '"', '\\'
  // or a control character; e where there is none. Sixteen bytes at a time
  // with SSE2; the rest eight at a time, where a byte's high bit flags it in
  // each test and the lowest flag is always a true one (on a big-endian target
  // the block that holds it is left to the byte loop).
  static const char* plainRunEnd(const char* p, const char* e) {
#if defined(__SSE2__)
    if constexpr (runScan == jsonRunScan::sse2) {
      const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
      const __m128i control = _mm_set1_epi8(0x1F);
      for (; e - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // min(v, 0x1F) == v only for the bytes 0x00-0x1F.
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                         _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
        if (const int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(unsigned(mask));
      }
    }
#endif
    constexpr uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
    for (; e - p >= 8; p += 8) {
      uint64_t v;
      std::memcpy(&v, p, 8);
      const uint64_t quote = v ^ (kOnes * '"'), backslash = v ^ (kOnes * '\\');
      const uint64_t flags = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                             ((v - kOnes * 0x20) & ~v);
      if (flags & kHigh) {
        if constexpr (std::endian::native == std::endian::little)
          return p + __builtin_ctzll(flags & kHigh) / 8;
        break;
      }
    }
    while (p < e && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    return p;
  }

  const char* inString(const char* p, const char* e) {
    if (p == e) return p;
    if (highSurrogate_ && *p != '\\') flushSurrogate();
    const char* const run = plainRunEnd(p, e);
    if (reading_ && run > p) handler_.text(std::string_view(p, static_cast<size_t>(run - p)));
    if (run == e) return e;
    if (*run == '\\') return state_ = st::escape, run + 1;
    if (*run != '"') return fail(run, "in string literal");
    endToken(at(run + 1));
    if (isKey_) {
      state_ = st::colon;
      // The colon mostly follows at once; its value then begins here, the
      // one chain that may start at a token's end, as a value never chains on.
      if (e - run > 1 && run[1] == ':') return nextValue(run + 2, e);
    } else {
      valueEnded();
    }
    return run + 1;
  }

  const char* escape(const char* p) {
    const char c = *p;
    if (c == 'u') {
      state_ = st::escapeHex;
      hexDigits_ = 0;
      codeUnit_ = 0;
      return p + 1;
    }
    static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
    const size_t i = kFrom.find(c);
    if (i == std::string_view::npos) return fail(p, "in string escape code");
    if (highSurrogate_) flushSurrogate();
    if (reading_) handler_.text(kTo.substr(i, 1));
    state_ = st::string;
    return p + 1;
  }

  const char* escapeHex(const char* p) {
    const char c = *p;
    const int digit = isDigit(c)                               ? c - '0'
                      : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                               : -1;
    if (digit < 0) return fail(p, "in \\u hexadecimal character escape");
    codeUnit_ = codeUnit_ << 4 | static_cast<char32_t>(digit);
    if (++hexDigits_ == 4) {
      takeCodeUnit(codeUnit_);
      state_ = st::string;
    }
    return p + 1;
  }

  // A UTF-16 code unit from a \u escape: a high surrogate waits for the low
  // one that may follow; any surrogate without its partner is U+FFFD.
  void takeCodeUnit(char32_t unit) {
    const bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (highSurrogate_ && low) {
      emitCodePoint(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00));
      highSurrogate_ = 0;
      return;
    }
    if (highSurrogate_) flushSurrogate();
    if (high) {
      highSurrogate_ = unit;
    } else {
      emitCodePoint(low ? 0xFFFD : unit);
    }
  }

  void flushSurrogate() {
    highSurrogate_ = 0;
    emitCodePoint(0xFFFD);
  }

  void emitCodePoint(char32_t c) {
    if (!reading_) return;
    char out[4];
    size_t n = 0;
    if (c < 0x80) {
      out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      out[n++] = static_cast<char>(0xC0 | c >> 6);
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[n++] = static_cast<char>(0xE0 | c >> 12);
      out[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[n++] = static_cast<char>(0xF0 | c >> 18);
      out[n++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    handler_.text(std::string_view(out, n));
  }

  // -- Numbers --

  // Whether the number being read may end here.
  bool numberMayEnd() const {
    return state_ == st::zero || state_ == st::integer || state_ == st::fraction ||
           state_ == st::exponentDigits;
  }

  // A number's text that lies in this piece goes to the handler as one part.
  void flushPart(const char* end) {
    if (reading_ && state_ >= st::minus && state_ <= st::exponentDigits && end > partStart_)
      handler_.text(std::string_view(partStart_, static_cast<size_t>(end - partStart_)));
    partStart_ = nullptr;
  }

  const char* inNumber(const char* p, const char* e) {
    if (!partStart_) partStart_ = p;
    for (; p < e; ++p) {
      if (state_ == st::integer || state_ == st::fraction || state_ == st::exponentDigits) {
        while (p < e && isDigit(*p)) ++p;
        if (p == e) break;
      }
      const char c = *p;
      switch (state_) {
        case st::minus:
          if (!isDigit(c)) return fail(p, "in numeric literal");
          state_ = c == '0' ? st::zero : st::integer;
          continue;
        case st::integer:
          if (isDigit(c)) continue;
          [[fallthrough]];
        case st::zero:
          if (c == '.') {
            state_ = st::dot;
            continue;
          }
          if (c == 'e' || c == 'E') {
            state_ = st::exponent;
            continue;
          }
          return endNumber(p);
        case st::dot:
          if (!isDigit(c)) return fail(p, "after decimal point in numeric literal");
          state_ = st::fraction;
          continue;
        case st::fraction:
          if (isDigit(c)) continue;
          if (c == 'e' || c == 'E') {
            state_ = st::exponent;
            continue;
          }
          return endNumber(p);
        case st::exponent:
          if (c == '+' || c == '-') {
            state_ = st::exponentSign;
            continue;
          }
          [[fallthrough]];
        case st::exponentSign:
          if (!isDigit(c)) return fail(p, "in exponent of numeric literal");
          state_ = st::exponentDigits;
          continue;
        case st::exponentDigits:
          if (isDigit(c)) continue;
          return endNumber(p);
        default:
          return p;
      }
    }
    return p;
  }

  // The number ended just before p, which is left for the state after it.
  const char* endNumber(const char* p) {
    flushPart(p);
    endToken(at(p));
    valueEnded();
    return p;
  }

  // -- Literals --

  const char* beginLiteral(const char* p, jsonToken token, std::string_view word) {
    reading_ = report(token, p);
    literal_ = word;
    literalAt_ = 1;
    state_ = st::literal;
    return p + 1;
  }

  const char* inLiteral(const char* p) {
    if (*p != literal_[literalAt_]) {
      const char expected[] = {'\'', literal_[literalAt_], '\'', '\0'};
      return fail(p, "in literal " + std::string(literal_) + " (expecting " + expected + ")");
    }
    if (++literalAt_ == literal_.size()) {
      endToken(at(p + 1));
      valueEnded();
    }
    return p + 1;
  }

  Handler& handler_;
  st state_ = st::value;
  error failure_;
  bool started_ = false;  // whether a byte other than white space was read
  bool reading_ = false;  // whether the handler takes the token in progress
  bool isKey_ = false;
  int depth_ = 0;
  bool inObject_ = false;  // whether the innermost open container is an object
  int skipFrom_ = -1;      // the depth of the container being skipped, -1 for none
  uint64_t objects_[(kJsonMaxDepth + 63) / 64] = {};  // per level: object, not array
  uint64_t before_ = 0;                               // bytes of the earlier pieces
  const char* pieceStart_ = nullptr;
  const char* partStart_ = nullptr;  // where the number's part in this piece began
  char32_t highSurrogate_ = 0;       // a \u high surrogate waiting for its partner
  char32_t codeUnit_ = 0;
  int hexDigits_ = 0;
  std::string_view literal_;
  size_t literalAt_ = 0;
};

}  // namespace kyp
