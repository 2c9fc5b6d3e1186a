/*
 * Feeds JSON texts to readReleases from memory and compares one line of text: either the index as
 * show renders it or the error. Most tests go through read, which runs each text twice, in one
 * piece and in single bytes, so that whatever state is carried from piece to piece is tried at
 * every position. Tests about the source itself, such as how often it was pulled or which error it
 * gave, build a pieceSource directly. As the reader keeps one release per list, an expected line
 * holds at most one entry in each bracket.
 */
#include "releases/release_reader.h"

#include <gtest/gtest.h>

namespace kyp {
namespace {

// Hands out fixed pieces, then the end; or, where failAfter is set, an error
// in place of the end.
class pieceSource : public byteSource {
 public:
  // An empty failAfter stands for no error, so a source can't be made to fail with an empty
  // message.
  explicit pieceSource(std::vector<std::string> pieces, std::string failAfter = "")
      : pieces_(std::move(pieces)), failAfter_(std::move(failAfter)) {}

  // The text cut into pieces of size n.
  static pieceSource split(const std::string& text, size_t n) {
    std::vector<std::string> pieces;
    // The last piece may be shorter: "abcde" cut by 2 gives "ab", "cd", "e". An empty text gives
    // no pieces at all, so the first pull is already the end. n must not be 0, or the loop would
    // not advance.
    for (size_t at = 0; at < text.size(); at += n) pieces.push_back(text.substr(at, n));
    return pieceSource(pieces);
  }

  // An empty view means the end to readReleases, so an empty string among the pieces would end the
  // reading early. The views point into pieces_ and hold as long as the source does.
  result<std::string_view> next() override {
    if (pulled_ < pieces_.size()) return std::string_view(pieces_[pulled_++]);
    // Pulls past the last piece count too, so pulled() above the number of pieces shows that the
    // reader asked for more than it was given.
    ++pulled_;
    if (!failAfter_.empty()) return error(failAfter_);
    return std::string_view();
  }
  size_t pulled() const { return pulled_; }

 private:
  std::vector<std::string> pieces_;
  std::string failAfter_;
  size_t pulled_ = 0;
};

// The record in one line: each list as [version|release|date|file ...].
std::string show(const releases& index) {
  auto list = [](const std::vector<release>& l) {
    std::string s = "[";
    for (const release& r : l) {
      // The opening bracket alone makes size 1, so only the second and later releases get a space
      // in front.
      s += (s.size() > 1 ? " " : "") + r.Version + "|" + std::to_string(r.Release) + "|" + r.Date +
           "|" + r.File;
    }
    return s + "]";
  };
  return "fw" + list(index.Firmware) + " db" + list(index.Database);
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The outcome of reading text, fed whole and byte by byte (both must agree).
std::string read(const std::string& text) {
  std::string outcomes[2];
  for (int byByte = 0; byByte < 2; ++byByte) {
    // A step one longer than the text puts all of it into one piece; a step of 1 makes every byte
    // a piece of its own.
    pieceSource source = pieceSource::split(text, byByte ? 1 : text.size() + 1);
    releases index;
    const error err = readReleases(source, index);
    outcomes[byByte] = err ? "error: " + err.text() : show(index);
  }
  // A mismatch marks the test as failed but doesn't stop it; the caller then compares the outcome
  // of the whole text.
  EXPECT_EQ(outcomes[0], outcomes[1]) << "whole and byte by byte differ";
  return outcomes[0];
}

// Holds two firmware releases, a line break between keys and a negative release number.
// AnIndexCutAnywhereIsAnUnexpectedEof also cuts this text at every position, so it has to end
// exactly on its closing brace.
const std::string kIndex =
    R"({"firmware": [{"version": "2.1", "release": 21, "date": "2025-10-01", "file": "fw/kyp-fw-2.1.bin"},)"
    R"( {"version": "2.0", "release": 20, "date": "2025-09-30", "file": "kyp-fw-2.0.bin"}],)"
    "\n"
    R"( "database": [{"version": "db7", "release": -7, "date": "2025-10-02", "file": "kyp-db-7.kydb"}]})";

// Firmware 2.1 stays because its date, 2025-10-01, is greater than the 2025-09-30 of 2.0. The
// release numbers play no part.
TEST(ReadReleases, KeepsTheNewestReleaseOfEachList) {
  EXPECT_EQ(read(kIndex),
            "fw[2.1|21|2025-10-01|fw/kyp-fw-2.1.bin] db[db7|-7|2025-10-02|kyp-db-7.kydb]");
}

TEST(ReadReleases, KeepsWhatNewestWouldPickOfTheWholeList) {
  // The greatest date by bytes, the first of equal ones; an empty release (a
  // null element) is the smallest of all.
  struct {
    const char* name;
    std::string list;
    std::string want;
  } cases[] = {
      {"later and earlier",
       R"([{"date": "b", "file": "1"}, {"date": "c", "file": "2"}, {"date": "a"}])", "|0|c|2"},
      {"the first of equal dates", R"([{"date": "b", "file": "1"}, {"date": "b", "file": "2"}])",
       "|0|b|1"},
      {"bytes, not calendar order", R"([{"date": "2025-10-01"}, {"date": "2025-9-30"}])",
       "|0|2025-9-30|"},
      {"a prefix is smaller", R"([{"date": "2025-10-01T00"}, {"date": "2025-10-01"}])",
       "|0|2025-10-01T00|"},
      {"null first", R"([null, {"date": "", "file": "f"}])", "|0||"},
      {"null after", R"([{"date": "", "file": "f"}, null])", "|0||f"},
      {"a later date given twice", R"([{"date": "b"}, {"date": "a", "file": "2", "date": "c"}])",
       "|0|c|2"},
      {"the later list replaces the earlier", R"([{"date": "z"}], "Firmware": [{"date": "a"}])",
       "|0|a|"},
  };
  // Dates are compared as bytes: 2025-9-30 beats 2025-10-01 because they part at the sixth byte,
  // '9' against '1'. A null element has an empty date and so ties with {"date": ""}; the first of
  // the two stays, which is why the file "f" shows in one null case and not in the other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case closes its list and adds a key of its own, giving {"firmware": [{"date":
    // "z"}], "Firmware": [{"date": "a"}]}. Its "a" wins although "z" is greater, as the second
    // list starts afresh.
    EXPECT_EQ(read("{\"firmware\": " + c.list + "}"), "fw[" + c.want + "] db[]");
  }
}

TEST(ReadReleases, KeepsTheNewestOfABigList) {
  // The newest stands in the middle; the releases around it reuse storage.
  constexpr int kCount = 60000;
  std::string text = R"({"firmware": [)";
  for (int i = 0; i < kCount; ++i) {
    // Release 30000 gets day 99 and the others 1 to 28, without a leading zero. 99 still beats day
    // 9, since "2025-10-9" is a prefix of "2025-10-99" and a prefix is smaller.
    const int day = i == kCount / 2 ? 99 : i % 28 + 1;
    text += (i ? "," : "") + std::string(R"({"release": )") + std::to_string(i) +
            R"(, "date": "2025-10-)" + std::to_string(day) + R"(", "file": "fw/kyp-fw-)" +
            std::to_string(i) + R"(.bin"})";
  }
  text += "]}";
  // The text runs to megabytes, so it arrives in many pieces. It is read once here rather than
  // through read, which would also feed it byte by byte.
  pieceSource source = pieceSource::split(text, 65536);
  releases index;
  ASSERT_FALSE(readReleases(source, index));
  EXPECT_EQ(show(index), "fw[|30000|2025-10-99|fw/kyp-fw-30000.bin] db[]");
}

TEST(ReadReleases, AcceptsWhatTheServerMayWrite) {
  // With the index object, as deep as nesting goes.
  const std::string deep = std::string(9999, '[') + std::string(9999, ']');
  // Some rows need a second look. The bytes c5 bf are the long s, U+017F, which folds to s; the
  // literal is broken after them in "database" because the e that follows would be read as another
  // hex digit. The overlong row expects ten U+FFFD, one for each byte of the three bad sequences
  // (3 + 3 + 4), and then the valid emoji unchanged. In the row of two values the null comes last
  // and leaves the date at "b".
  struct {
    const char* name;
    std::string body;
    std::string want;
  } cases[] = {
      {"white space first", " \t\r\n{}", "fw[] db[]"},
      {"null at top", " null ", "fw[] db[]"},
      {"no keys of ours", R"({"other": 1})", "fw[] db[]"},
      {"trailing text", "{} not json \xff", "fw[] db[]"},
      {"a second object", R"({}{"firmware": 5})", "fw[] db[]"},
      {"keys in capitals",
       R"({"FIRMWARE": [{"VERSION": "v", "Release": 3, "DATE": "d", "File": "f"}]})",
       "fw[v|3|d|f] db[]"},
      {"long s folds to s",
       "{\"databa\xc5\xbf"
       "e\": [{\"ver\xc5\xbfion\": \"v\"}]}",
       "fw[] db[v|0||]"},
      {"unknown keys with nested values",
       R"({"x": {"a": [1, {"b": null}], "c": "s"}, "firmware": [{"y": [[{}]], "date": "d", "z": true}], "w": [1]})",
       "fw[|0|d|] db[]"},
      {"deep nesting under an unknown key", "{\"x\": " + deep + ", \"firmware\": [{}]}",
       "fw[|0||] db[]"},
      {"numbers of any size under an unknown key",
       "{\"x\": 1" + std::string(400, '7') + ", \"y\": 1e999999, \"z\": -1.5e-99999, \"w\": 0." +
           std::string(400, '3') + "e+123456}",
       "fw[] db[]"},
      {"keys that merely begin with a field's name",
       R"({"firmware": [{"version": "v", "versionCode": 7, "release": 2, "releaseNotes": "n",)"
       R"( "date": "d", "dates": ["x"], "file": "f", "filesize": 12}],)"
       R"( "databases": [{"date": "x"}], "firmwareUrl": "u"})",
       "fw[v|2|d|f] db[]"},
      {"keys longer than any of ours",
       R"({"firmwareReleasesOfEveryKindEver": 1, "firmware": [{"dateOfTheReleaseAsPublished": 2,)"
       R"( "date": "d", "fileNameWithEveryDirectory": 3}]})",
       "fw[|0|d|] db[]"},
      {"the later of two values",
       R"({"firmware": [{"date": "a", "Date": "b", "date": null, "release": 1, "release": 2}]})",
       "fw[|2|b|] db[]"},
      {"a list given twice", R"({"firmware": [{"date": "a"}], "firmware": [{"date": "b"}]})",
       "fw[|0|b|] db[]"},
      {"a null list", R"({"firmware": [{}], "Firmware": null, "database": []})", "fw[] db[]"},
      {"null elements", R"({"firmware": [null, {"date": "d"}, null]})", "fw[|0|d|] db[]"},
      {"null fields",
       R"({"firmware": [{"version": null, "release": null, "date": null, "file": null}]})",
       "fw[|0||] db[]"},
      {"the ends of int64",
       R"({"firmware": [{"release": 9223372036854775807}], "database": [{"release": -9223372036854775808}]})",
       "fw[|9223372036854775807||] db[|-9223372036854775808||]"},
      {"minus zero", R"({"firmware": [{"release": -0}]})", "fw[|0||] db[]"},
      {"escapes", R"({"firmware": [{"file": "a\/b\u00e9\n\ud83d\ude00"}]})",
       "fw[|0||a/b\xc3\xa9\n\xf0\x9f\x98\x80] db[]"},
      {"invalid UTF-8 becomes U+FFFD", "{\"firmware\": [{\"file\": \"a\xff\xc3(b\"}]}",
       "fw[|0||a\xef\xbf\xbd\xef\xbf\xbd(b] db[]"},
      {"overlong forms, surrogates and code points past U+10FFFF become U+FFFD byte by byte",
       "{\"firmware\": [{\"file\": \"\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80\xf0\x9f\x98\x80\"}]}",
       "fw[|0||" + repeat("\xef\xbf\xbd", 10) + "\xf0\x9f\x98\x80] db[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.body), c.want);
  }
}

TEST(ReadReleases, RefusesValuesOfTheWrongType) {
  // The integer field takes only a number written as an integer: 2.0 and 1e3 are refused although
  // their values are whole. 9223372036854775808 and -9223372036854775809 each lie one past an end
  // of int64, whose ends themselves are accepted in the test above.
  struct {
    std::string body;
    std::string want;
  } cases[] = {
      {"[]", "cannot read array into releases"},
      {"\"index\"", "cannot read string into releases"},
      {"12", "cannot read number into releases"},
      {"true", "cannot read bool into releases"},
      {R"({"firmware": {}})", "cannot read object into releases.Firmware ([]release)"},
      {R"({"database": "x"})", "cannot read string into releases.Database ([]release)"},
      {R"({"firmware": 0})", "cannot read number into releases.Firmware ([]release)"},
      {R"({"firmware": [1]})", "cannot read number into releases.Firmware element (release)"},
      {R"({"firmware": [[]]})", "cannot read array into releases.Firmware element (release)"},
      {R"({"firmware": [{"version": 1}]})", "cannot read number into release.Version (string)"},
      {R"({"firmware": [{"date": false}]})", "cannot read bool into release.Date (string)"},
      {R"({"firmware": [{"file": {}}]})", "cannot read object into release.File (string)"},
      {R"({"firmware": [{"release": "1"}]})", "cannot read string into release.Release (int64)"},
      {R"({"firmware": [{"release": 2.0}]})", "cannot read number into release.Release (int64)"},
      {R"({"firmware": [{"release": 1e3}]})", "cannot read number into release.Release (int64)"},
      {R"({"firmware": [{"release": 9223372036854775808}]})",
       "cannot read number into release.Release (int64)"},
      {R"({"firmware": [{"release": -9223372036854775809}]})",
       "cannot read number into release.Release (int64)"},
      {R"({"firmware": [{"release": 1)" + std::string(300, '0') + "}]}",
       "cannot read number into release.Release (int64)"},
      // The first wrong value counts, wherever it stands.
      {R"({"firmware": [{}, {"date": 1}], "database": 2})",
       "cannot read number into release.Date (string)"},
      // A syntax error or the end further on still wins.
      {R"({"firmware": 1 x})", "invalid character 'x' after object key:value pair"},
      {R"({"firmware": 1, )", "unexpected EOF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // The last two rows show why a type error is only remembered while reading goes on:
    // readReleases returns typeError() after its loop, so a syntax error or an early end found
    // later is returned instead.
    EXPECT_EQ(read(c.body), "error: " + c.want);
  }
}

// A kept text may be 64 KiB long; one byte more ends the reading, whatever
// follows, and a digest (of which only a few bytes are kept) never does.
TEST(ReadReleases, EndsAtAKeptTextLongerThan64KiB) {
  const std::string fits(65536, 'd');
  const std::string over(65537, 'd');
  // The length is judged while a text is read, before the release is known to win or lose: in the
  // losing release the long file comes before its date. The limit counts decoded bytes, so 65536
  // letters and the two characters \n make 65537. Messages use the field's own key, "file" even
  // where the text says "FILE".
  struct {
    const char* name;
    std::string body;
    std::string want;
  } cases[] = {
      {"a date of 65536 bytes", R"({"firmware": [{"date": ")" + fits + R"("}]})",
       "fw[|0|" + fits + "|] db[]"},
      {"a date one byte longer", R"({"firmware": [{"date": ")" + over + R"("}]})",
       "error: date is longer than 65536 bytes"},
      {"escapes count as what they give", R"({"firmware": [{"version": ")" + fits + R"(\n"}]})",
       "error: version is longer than 65536 bytes"},
      {"in a release that would lose, a key in capitals",
       R"({"database": [{"date": "9"}, {"FILE": ")" + over + R"(", "date": "1"}]})",
       "error: file is longer than 65536 bytes"},
      {"before a type error and a syntax error",
       R"({"firmware": [{"date": ")" + over + R"(", "release": "1"}] x)",
       "error: date is longer than 65536 bytes"},
      {"a long digest is cut, not refused",
       R"({"firmware": [{"sha256": ")" + over + R"(", "date": "d"}]})", "fw[|0|d|] db[]"},
      {"a long text that fills nothing is skipped", R"({"notes": ")" + over + R"("})", "fw[] db[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.body), c.want);
  }
}

TEST(ReadReleases, NamesTheCharacterOfASyntaxError) {
  // Rows with a NUL pass their length to std::string, 3 and 10 bytes, because a bare literal would
  // end at the NUL. A byte order mark is refused at its first byte, ef, which the message shows as
  // the character U+00EF, hence c3 af in the expected text. In 01 the number is complete after the
  // 0, so the 1 is reported as standing after the pair. The last row opens one object and 9999
  // arrays, which makes its second '{' level 10001.
  struct {
    std::string body;
    std::string want;
  } cases[] = {
      {"", "EOF"},
      {" \r\n\t", "EOF"},
      {"{", "unexpected EOF"},
      {"\xef\xbb\xbf{}", "invalid character '\xc3\xaf' looking for beginning of value"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {std::string("\0{}", 3), "invalid character '\\x00' looking for beginning of value"},
      {"{x}", "invalid character 'x' looking for beginning of object key string"},
      {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a": 1 "b": 2})", "invalid character '\"' after object key:value pair"},
      {R"({"a": [1 2]})", "invalid character '2' after array element"},
      {R"({"a": [1,]})", "invalid character ']' looking for beginning of value"},
      {R"({"a": tx})", "invalid character 'x' in literal true (expecting 'r')"},
      {R"({"a": nul'})", "invalid character '\\'' in literal null (expecting 'l')"},
      {R"({"a": -x})", "invalid character 'x' in numeric literal"},
      {R"({"a": 1.x})", "invalid character 'x' after decimal point in numeric literal"},
      {R"({"a": 1ex})", "invalid character 'x' in exponent of numeric literal"},
      {R"({"a": 01})", "invalid character '1' after object key:value pair"},
      {R"({"a": "\x"})", "invalid character 'x' in string escape code"},
      {R"({"a": "\u12x4"})", "invalid character 'x' in \\u hexadecimal character escape"},
      {std::string("{\"a\": \"\0\"}", 10), "invalid character '\\x00' in string literal"},
      {"{\"a\": \"\n\"}", "invalid character '\\n' in string literal"},
      // One level past the limit fails before anything else, a type error included.
      {std::string(10001, '['), "invalid character '[' exceeded max depth"},
      {"{\"x\": " + std::string(9999, '[') + "{}", "invalid character '{' exceeded max depth"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(read(c.body), "error: " + c.want);
  }
}

TEST(ReadReleases, AnIndexCutAnywhereIsAnUnexpectedEof) {
  // Starts at 1 because an empty text gives "EOF" instead, and stops one byte short of the whole,
  // which would be a valid index.
  for (size_t cut = 1; cut < kIndex.size(); ++cut) {
    SCOPED_TRACE(kIndex.substr(0, cut));
    EXPECT_EQ(read(kIndex.substr(0, cut)), "error: unexpected EOF");
  }
  // Exactly 10000 open levels are still allowed, so what fails is the end of the text and not the
  // depth. An array is also the wrong type for the index, but the unexpected end takes precedence.
  EXPECT_EQ(read(std::string(10000, '[')), "error: unexpected EOF");
  // The same 10000 levels, one object and 9999 arrays, this time inside a value that is skipped.
  EXPECT_EQ(read("{\"x\": " + std::string(9999, '[')), "error: unexpected EOF");
}

TEST(ReadReleases, StopsRightAfterTheFirstValue) {
  // A source that would fail if asked for more after the value.
  pieceSource source({R"({"firmware": [{"date": "d"}]})"}, "should not be read");
  releases index;
  EXPECT_FALSE(readReleases(source, index));
  // The piece ends on the closing brace, so the scanner is done and the loop stops before a second
  // pull, which would have returned the error.
  EXPECT_EQ(source.pulled(), 1u);
  EXPECT_EQ(show(index), "fw[|0|d|] db[]");
}

TEST(ReadReleases, GivesTheSourcesReadError) {
  // The piece breaks off inside a key. The expected text is the source's error and not "unexpected
  // EOF": readReleases returns a failed pull at once, without telling the scanner that the text
  // has ended.
  pieceSource source({R"({"firmware": [{"da)"}, "read tcp: connection reset by peer");
  releases index;
  EXPECT_EQ(readReleases(source, index).text(), "read tcp: connection reset by peer");
}

}  // namespace
}  // namespace kyp
