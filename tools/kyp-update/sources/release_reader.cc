#include "sources/release_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include <rapidjson/reader.h>

#include "base/format.h"

namespace kyp {
namespace {

// The reader's view of a byteSource. Two things it does beyond handing bytes
// on: it knows the real end (the parser reads a NUL byte and the end alike),
// and it shortens digit runs outside strings, whose exact value never matters
// past 20 digits, so that no number of any size can overflow the parser.
class pullStream {
 public:
  using Ch = char;

  explicit pullStream(byteSource& source) : source_(source) {}

  Ch Peek() {
    if (cur_ == end_ && !refill()) return '\0';
    return *cur_;
  }
  Ch Take() {
    if (cur_ == end_ && !refill()) return '\0';
    return *cur_++;
  }
  size_t Tell() const { return before_ + static_cast<size_t>(cur_ - buffer_.data()); }

  // Output is never asked of an input stream.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }

  bool ended() const { return ended_; }
  const error& readError() const { return readError_; }
  // Up to n bytes read just before the current one.
  std::string recent(size_t n) const {
    std::string s = tail_ + std::string(buffer_.data(), cur_);
    return s.substr(s.size() > n ? s.size() - n : 0);
  }

 private:
  bool refill();
  void filter(std::string_view piece);

  byteSource& source_;
  std::string buffer_;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  size_t before_ = 0;  // bytes of earlier pieces
  std::string tail_;   // the last bytes of the previous piece
  bool ended_ = false;
  error readError_;

  // The little lexer that filter keeps across pieces.
  bool inString_ = false;
  bool escaped_ = false;
  size_t digits_ = 0;
  size_t digitLimit_ = 0;
  char prev_ = ' ', prev2_ = ' ';
};

bool pullStream::refill() {
  if (ended_) return false;
  result<std::string_view> piece = source_.next();
  if (!piece.ok()) readError_ = piece.err();
  if (!piece.ok() || piece.value().empty()) {
    ended_ = true;
    return false;
  }
  if (!buffer_.empty()) {
    before_ += buffer_.size();
    tail_ += buffer_.size() > 8 ? buffer_.substr(buffer_.size() - 8) : buffer_;
    if (tail_.size() > 8) tail_.erase(0, tail_.size() - 8);
  }
  filter(piece.value());
  cur_ = buffer_.data();
  end_ = cur_ + buffer_.size();
  // A piece of nothing but dropped digits leaves nothing to read.
  return cur_ != end_ || refill();
}

void pullStream::filter(std::string_view piece) {
  buffer_.resize(piece.size());
  char* out = buffer_.data();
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
  buffer_.resize(static_cast<size_t>(out - buffer_.data()));
}

// The text as valid UTF-8: each byte that doesn't begin a valid sequence
// becomes U+FFFD.
std::string validUtf8(const char* s, size_t n) {
  if (std::all_of(s, s + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(s, n);
  std::string out;
  out.reserve(n);
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      const unsigned char b = p[i + k];
      ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    }
    if (ok) {
      out.append(s + i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// Whether key names the field called name when case is ignored: ASCII letters
// and "ſ", which folds to s, are all that can matter for our keys.
bool keyIs(std::string_view key, std::string_view name) {
  size_t i = 0, j = 0;
  while (i < key.size() && j < name.size()) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (c == 0xC5 && i + 1 < key.size() && static_cast<unsigned char>(key[i + 1]) == 0xBF) {
      if (name[j] != 's') return false;
      i += 2;
    } else {
      if (static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c) != name[j]) return false;
      ++i;
    }
    ++j;
  }
  return i == key.size() && j == name.size();
}

// The record's side of the parse. Values of the wrong type are noted (the first
// counts) and the parse goes on, so that a syntax error or a cut-off body
// further on still wins, as it would for a reader that checks the whole text first.
class indexHandler {
 public:
  explicit indexHandler(releases& index) : index_(index) {}

  const error& typeError() const { return typeError_; }

  bool Null() {
    if (skip_ > 0) return true;
    if (at_ == where::index && list_) list_->clear();
    if (at_ == where::list) list_->emplace_back();
    return true;
  }
  bool Bool(bool) { return scalar("bool"); }
  bool Int(int) { return true; }
  bool Uint(unsigned) { return true; }
  bool Int64(int64_t) { return true; }
  bool Uint64(uint64_t) { return true; }
  bool Double(double) { return true; }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    if (skip_ == 0 && at_ == where::item && field_ == kRelease) {
      int64_t value = 0;
      const auto [end, ec] = std::from_chars(s, s + n, value);
      if (ec != std::errc() || end != s + n) {
        wrongType("number");
        return true;
      }
      item().Release = value;
      return true;
    }
    return scalar("number");
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (skip_ == 0 && at_ == where::item && textField()) {
      *textField() = validUtf8(s, n);
      return true;
    }
    return scalar("string");
  }
  bool StartObject() {
    if (skip_ > 0 || !take("object")) {
      ++skip_;
    } else if (at_ == where::top) {
      at_ = where::index;
    } else {
      list_->emplace_back();
      at_ = where::item;
      field_ = kUnknown;
    }
    return true;
  }
  bool StartArray() {
    if (skip_ > 0 || !take("array")) {
      ++skip_;
    } else {
      // A list given twice: the later one replaces the earlier.
      list_->clear();
      at_ = where::list;
    }
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (skip_ > 0) return true;
    const std::string_view key(s, n);
    if (at_ == where::index) {
      list_ = keyIs(key, "firmware")   ? &index_.Firmware
              : keyIs(key, "database") ? &index_.Database
                                       : nullptr;
      listName_ = list_ == &index_.Firmware ? "releases.Firmware" : "releases.Database";
    } else {
      static constexpr std::string_view names[] = {"version", "release", "date", "file"};
      field_ = kUnknown;
      for (int i = 0; i < 4; ++i) {
        if (keyIs(key, names[i])) field_ = i;
      }
    }
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    if (skip_ > 0) {
      --skip_;
    } else {
      at_ = at_ == where::item ? where::list : where::top;
    }
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    if (skip_ > 0) {
      --skip_;
    } else {
      at_ = where::index;
      list_ = nullptr;
    }
    return true;
  }

 private:
  enum class where { top, index, list, item };
  static constexpr int kUnknown = -1, kVersion = 0, kRelease = 1, kDate = 2, kFile = 3;

  release& item() { return list_->back(); }
  std::string* textField() {
    switch (field_) {
      case kVersion:
        return &item().Version;
      case kDate:
        return &item().Date;
      case kFile:
        return &item().File;
      default:
        return nullptr;
    }
  }

  // Whether a composite value of this type is read into the record here;
  // where not, it is skipped, and noted where a field of ours stands.
  bool take(const char* type) {
    const std::string_view t = type;
    switch (at_) {
      case where::top:
        return t == "object" || wrongType(type);
      case where::index:
        if (!list_) return false;
        return t == "array" || wrongType(type);
      case where::list:
        return t == "object" || wrongType(type);
      case where::item:
        if (field_ != kUnknown) wrongType(type);
        return false;
    }
    return false;
  }

  // A string, number or bool that no field of ours takes here.
  bool scalar(const char* type) {
    if (skip_ > 0) return true;
    if (at_ == where::index && !list_) return true;
    if (at_ == where::item && field_ == kUnknown) return true;
    wrongType(type);
    return true;
  }

  // Notes the first value of the wrong type; false, for the callers that
  // then skip the value.
  bool wrongType(const char* type) {
    if (typeError_) return false;
    switch (at_) {
      case where::top:
        typeError_ = errorf("cannot read %s into releases", std::string_view(type));
        break;
      case where::index:
        typeError_ =
            errorf("cannot read %s into %s ([]release)", std::string_view(type), listName_);
        break;
      case where::list:
        typeError_ =
            errorf("cannot read %s into %s element (release)", std::string_view(type), listName_);
        break;
      case where::item: {
        static constexpr std::string_view fields[] = {"Version", "Release", "Date", "File"};
        typeError_ =
            errorf("cannot read %s into release.%s (%s)", std::string_view(type), fields[field_],
                   std::string_view(field_ == kRelease ? "int64" : "string"));
        break;
      }
    }
    return false;
  }

  releases& index_;
  where at_ = where::top;
  int skip_ = 0;  // depth inside a value being skipped
  std::vector<release>* list_ = nullptr;
  std::string_view listName_;
  int field_ = kUnknown;
  error typeError_;
};

// The character as the error texts show it: between single quotes, escaped
// where it would not print, a byte beyond ASCII as the Latin-1 letter it codes.
std::string quoteChar(char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  const unsigned char u = static_cast<unsigned char>(c);
  std::string text = u < 0x80 ? std::string(1, c)
                              : std::string{static_cast<char>(0xC0 | (u >> 6)),
                                            static_cast<char>(0x80 | (u & 0x3F))};
  const std::string quoted = quote(text);
  return "'" + quoted.substr(1, quoted.size() - 2) + "'";
}

// Where in a literal the parse stood when c didn't fit, as " in literal true
// (expecting 'r')"; "" where it was not inside one.
std::string literalContext(const std::string& before) {
  for (const std::string_view lit : {"true", "false", "null"}) {
    for (size_t k = lit.size() - 1; k >= 1; --k) {
      if (std::string_view(before).ends_with(lit.substr(0, k)))
        return format("in literal %s (expecting %s)", lit, quoteChar(lit[k]));
    }
  }
  return "";
}

std::string syntaxContext(rapidjson::ParseErrorCode code, char c, const std::string& before) {
  using namespace rapidjson;
  switch (code) {
    case kParseErrorObjectMissName:
      return "looking for beginning of object key string";
    case kParseErrorObjectMissColon:
      return "after object key";
    case kParseErrorObjectMissCommaOrCurlyBracket:
      return "after object key:value pair";
    case kParseErrorArrayMissCommaOrSquareBracket:
      return "after array element";
    case kParseErrorStringUnicodeEscapeInvalidHex:
      return "in \\u hexadecimal character escape";
    case kParseErrorStringEscapeInvalid:
    case kParseErrorStringUnicodeSurrogateInvalid:
      // A raw control character is refused under the same code as a bad escape.
      return static_cast<unsigned char>(c) < 0x20 ? "in string literal" : "in string escape code";
    case kParseErrorStringMissQuotationMark:
    case kParseErrorStringInvalidEncoding:
      return "in string literal";
    case kParseErrorNumberMissFraction:
      return "after decimal point in numeric literal";
    case kParseErrorNumberMissExponent:
      return "in exponent of numeric literal";
    case kParseErrorNumberTooBig:
      return "in numeric literal";
    default:
      break;
  }
  if (!before.empty() && before.back() == '-') return "in numeric literal";
  const std::string literal = literalContext(before);
  return literal.empty() ? "looking for beginning of value" : literal;
}

}  // namespace

error readReleases(byteSource& source, releases& index) {
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                              rapidjson::kParseNumbersAsStringsFlag;
  pullStream stream(source);
  indexHandler handler(index);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = reader.Parse<kFlags>(stream, handler);
  if (stream.readError()) return stream.readError();
  if (parsed.IsError()) {
    if (stream.ended())
      return error(parsed.Code() == rapidjson::kParseErrorDocumentEmpty ? "EOF" : "unexpected EOF");
    const char c = stream.Peek();
    return errorf("invalid character %s %s", quoteChar(c),
                  syntaxContext(parsed.Code(), c, stream.recent(8)));
  }
  return handler.typeError();
}

}  // namespace kyp
