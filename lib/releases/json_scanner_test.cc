#include "releases/json_scanner.h"

#include <string>

#include <gtest/gtest.h>

namespace kyp {
namespace {

// Writes down what the scanner reports, one token per word: its kind and
// offset, the text of a key, string or number, and its end offset (a
// container's as a word of its own, "end/<offset>"); skips the
// values that follow a key named "skip".
class recorder {
 public:
  bool begin(jsonToken token, uint64_t at) {
    static constexpr const char* kNames[] = {"{",   "[",    "key",   "str",
                                             "num", "true", "false", "null"};
    const bool skip = skipNext_;
    skipNext_ = false;
    if (skip) return false;
    log_ += std::string(log_.empty() ? "" : " ") + kNames[static_cast<int>(token)] + "@" +
            std::to_string(at);
    isKey_ = token == jsonToken::key;
    text_.clear();
    inText_ = token == jsonToken::key || token == jsonToken::string || token == jsonToken::number;
    scalar_ = token != jsonToken::object && token != jsonToken::array;
    return true;
  }
  void text(std::string_view part) { text_ += part; }
  void end(uint64_t at) {
    if (inText_) log_ += "=" + text_;
    inText_ = false;
    if (isKey_) skipNext_ = text_ == "skip";
    isKey_ = false;
    log_ += (scalar_ ? "/" : " end/") + std::to_string(at);
    scalar_ = false;
  }
  const std::string& log() const { return log_; }

 private:
  std::string log_, text_;
  bool inText_ = false, isKey_ = false, scalar_ = false, skipNext_ = false;
};

// What scanning text reports, fed in pieces of n bytes; and after it "!" and
// the error, or "+" and the bytes left unread after the value.
template <jsonRunScan runScan>
std::string scan(const std::string& text, size_t n) {
  recorder r;
  jsonScanner<recorder, runScan> scanner(r);
  size_t at = 0;
  error err;
  for (; at < text.size() && !scanner.done() && !err; at += n) {
    err = scanner.feed(std::string_view(text).substr(at, n));
  }
  if (!err && !scanner.done()) err = scanner.finish();
  if (err) return r.log() + " !" + err.text();
  return r.log() + " +" + std::to_string(text.size() - scanner.offset());
}

// The same, and the same in pieces of every size up to 7: all must agree.
template <jsonRunScan runScan>
std::string scan(const std::string& text) {
  std::string whole = scan<runScan>(text, text.size() + 1);
  for (size_t n = 1; n < 8; ++n) {
    const std::string cut = scan<runScan>(text, n);
    if (cut != whole) return "pieces of " + std::to_string(n) + " give " + cut + " not " + whole;
  }
  return whole;
}

// Every test runs on both ways of passing over plain string bytes; a build
// without SSE2 takes the plain one for both.
template <class way>
class JsonScanner : public ::testing::Test {
 protected:
  static std::string scan(const std::string& text) { return kyp::scan<way::value>(text); }
  static std::string scan(const std::string& text, size_t n) {
    return kyp::scan<way::value>(text, n);
  }
};
using runScans = ::testing::Types<std::integral_constant<jsonRunScan, jsonRunScan::plain>,
                                  std::integral_constant<jsonRunScan, jsonRunScan::sse2>>;
TYPED_TEST_SUITE(JsonScanner, runScans);

TYPED_TEST(JsonScanner, ReportsTokensWithTheirOffsets) {
  struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"an object", R"({"a": [1, -2.5e+3, true], "b": null})",
       "{@0 key@1=a/4 [@6 num@7=1/8 num@10=-2.5e+3/17 true@19/23 end/24 key@26=b/29 null@31/35 "
       "end/36 +0"},
      {"a string's escapes undone", R"("a\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00")",
       "str@0=a\"\\/\b\f\n\r\t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80/43 +0"},
      {"surrogates without their partner become U+FFFD",
       R"("\ud800x\udc00\ud800\ud800\ude00\ud800")",
       "str@0=\xef\xbf\xbdx\xef\xbf\xbd\xef\xbf\xbd\xf0\x90\x88\x80\xef\xbf\xbd/39 +0"},
      {"bytes that are not UTF-8 pass as they are", "\"a\xff\xc3\"", "str@0=a\xff\xc3/5 +0"},
      {"a skipped value reports nothing", R"({"skip": {"a": ["\u12ab", 1e9]}, "c": 0})",
       "{@0 key@1=skip/7 key@33=c/36 num@38=0/39 end/40 +0"},
      {"a top-level number ends at the first byte after it", "12x", "num@0=12/2 +1"},
      {"a top-level number ends at the end", "-0.5E-7", "num@0=-0.5E-7/7 +0"},
      {"nothing after the value is read", "[] {", "[@0 end/2 +2"},
      {"literals", " null", "null@1/5 +0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(this->scan(c.text), c.want);
  }
}

TYPED_TEST(JsonScanner, NamesWhereTheTextStoppedBeingJson) {
  struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"", "EOF"},
      {" \n", "EOF"},
      {"[", "unexpected EOF"},
      {"-", "unexpected EOF"},
      {"1.", "unexpected EOF"},
      {"1e+", "unexpected EOF"},
      {"tru", "unexpected EOF"},
      {"\"\\u12", "unexpected EOF"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {"\x80", "invalid character '\\u0080' looking for beginning of value"},
      {"\xe9", "invalid character '\xc3\xa9' looking for beginning of value"},
      {"{1", "invalid character '1' looking for beginning of object key string"},
      {"{\"a\",", "invalid character ',' after object key"},
      {"{\"a\":1]", "invalid character ']' after object key:value pair"},
      {"[1}", "invalid character '}' after array element"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"\"\t\"", "invalid character '\\t' in string literal"},
      {"\"\\a\"", "invalid character 'a' in string escape code"},
      {"\"\\u00g0\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"[01]", "invalid character '1' after array element"},
      {"[1.e5]", "invalid character 'e' after decimal point in numeric literal"},
      {"[1e]", "invalid character ']' in exponent of numeric literal"},
      {"[1e-+]", "invalid character '+' in exponent of numeric literal"},
      {"trUe", "invalid character 'U' in literal true (expecting 'u')"},
      {"fals ", "invalid character ' ' in literal false (expecting 'e')"},
      {"nulL", "invalid character 'L' in literal null (expecting 'l')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string got = this->scan(c.text);
    EXPECT_EQ(got.substr(got.find('!') + 1), c.want) << got;
  }
}

// Containers nest up to 10,000 deep, the top one counting; the bracket that
// opens the next level fails at once, whatever follows it and whether or not
// the handler skips the containers.
TYPED_TEST(JsonScanner, RefusesTheLevelPastTheDepthLimit) {
  const std::string deepest = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
  const std::string read = this->scan(deepest, 4096);
  EXPECT_EQ(read.substr(read.rfind(' ')), " +0");
  struct {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"arrays", std::string(kJsonMaxDepth + 1, '['), "'['"},
      {"objects", "{\"skip\":" + std::string(kJsonMaxDepth - 1, '[') + "{", "'{'"},
      {"followed by more", std::string(kJsonMaxDepth, '[') + "[1]]", "'['"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = this->scan(c.text, 4096);
    EXPECT_EQ(got.substr(got.find('!') + 1), "invalid character " + c.want + " exceeded max depth");
  }
}

// A string's plain run ends at its first quote, backslash or control
// character, wherever that falls in the blocks of sixteen and eight bytes; the
// bytes next to those in value pass, as do bytes with the high bit set.
TYPED_TEST(JsonScanner, EndsAPlainRunAtTheFirstByteThatEndsIt) {
  const std::string nearMisses = " !#[]\x7f\x80\xff";
  struct {
    const char* name;
    std::string end;    // written after the plain bytes
    std::string read;   // what the string's text goes on with
    std::string error;  // the scan's error, where there is one
  } cases[] = {
      {"a quote", "\"", "", ""},
      {"a backslash", "\\n\"", "\n", ""},
      {"the last control character", "\x1f\"", "", "invalid character '\\x1f' in string literal"},
      {"a NUL", std::string(1, '\0') + "\"", "", "invalid character '\\x00' in string literal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t length = 0; length < 40; ++length) {
      SCOPED_TRACE(length);
      std::string plain;
      for (size_t i = 0; i < length; ++i) plain += nearMisses[i % nearMisses.size()];
      const std::string text = "\"" + plain + c.end + std::string(20, ' ');
      const std::string ended = std::to_string(1 + length + c.end.size());
      EXPECT_EQ(
          this->scan(text, text.size()),
          c.error.empty() ? "str@0=" + plain + c.read + "/" + ended + " +20" : "str@0 !" + c.error);
    }
  }
}

}  // namespace
}  // namespace kyp
