#include "index_check.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "base/format.h"
#include "published_files.h"
#include "support/temp_dir.h"

namespace kyp::index {
namespace {

constexpr int64_t kNow = 1797292800;  // 2026-12-15T00:00:00Z

// A text handed out in pieces of a given size, so that tokens, keys and
// lines are cut anywhere.
class pieceSource : public byteSource {
 public:
  pieceSource(std::string text, size_t size) : text_(std::move(text)), size_(size) {}
  result<std::string_view> next() override {
    const std::string_view piece = std::string_view(text_).substr(at_, size_);
    at_ += piece.size();
    return piece;
  }

 private:
  std::string text_;
  size_t size_;
  size_t at_ = 0;
};

// The text checked in pieces of the given size, its places found as it is
// read or, lazily, in a second reading.
checkReport check(const std::string& text, const std::string& root = "", size_t piece = 7,
                  bool lazy = false) {
  pieceSource source(text, piece);
  findingList files;
  std::function<void(const listedFile&)> onFile;
  if (!root.empty()) {
    onFile = [&](const listedFile& f) {
      for (finding& x : checkPublishedFile(f, pathUnder(root, f.File))) files.add(x);
    };
  }
  result<checkReport> r = checkIndex(source, "releases.json", kNow, onFile, lazy);
  EXPECT_TRUE(r.ok());
  addFindings(r.value(), std::move(files));
  if (lazy) {
    pieceSource again(text, piece);
    EXPECT_FALSE(fillPlaces(r.value().Findings, again));
  }
  return r.value();
}

// The findings of one rule, as "severity line:column".
std::vector<std::string> placesOf(const checkReport& report, std::string_view rule) {
  std::vector<std::string> out;
  for (const finding& f : report.Findings) {
    const struct rule& r = ruleOf(f.Rule);
    if (r.Name != rule) continue;
    out.push_back(std::string(r.Severity == severity::error ? "error " : "warning ") +
                  std::to_string(f.Where.Line) + ":" + std::to_string(f.Where.Column));
  }
  return out;
}

// An index with one database release around the members given.
std::string db(const std::string& members) {
  return "{\"database\": [\n  {" + members + "}\n]}\n";
}

const std::string kGood = R"("release": 1, "date": "2026-12-01", "file": "db/kyp-db-1.kydb")";

// The published folder of the -root rows: releases/db/kyp-db-1.kydb holds "a".
const std::string kA = "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
const std::string kAUpper = "CA978112CA1BBDCAFAC231B39A23DC4DA786EFF8147C4E72B9807785AFEE48BB";

// Each rule twice: a row that triggers it once, at the place given, and a row
// that comes close without triggering it.
TEST(CheckIndex, EachRuleFindsWhatItShouldAndNothingElse) {
  struct {
    const char* name;
    std::string rule;
    std::string text;
    std::string want;  // "" where the rule must not fire
    bool root = false;
  } cases[] = {
      {"syntax error", "read-error", "{\"database\": [\n  {\"date\" \"x\"}]}", "error 2:11"},
      {"cut off", "read-error", "{\"database\": [\n  {", "error 2:4"},
      {"wrong type", "read-error", db(R"("release": "1")"), "error 2:15"},
      {"readable", "read-error", db(kGood), ""},
      {"byte-order mark", "byte-order-mark", "\xEF\xBB\xBF" + db(kGood), "error 1:1"},
      {"no mark", "byte-order-mark", " " + db(kGood), ""},
      {"picked file empty", "unsafe-file", db(R"("date": "2026-12-01", "file": "")"), "error 2:34"},
      {"picked file ends in ..", "unsafe-file", db(R"("date": "2026-12-01", "file": "db/..")"),
       "error 2:34"},
      {"picked file ends in /", "unsafe-file", db(R"("date": "2026-12-01", "file": "db/")"),
       "error 2:34"},
      {"picked file with a control", "unsafe-file",
       db(R"("date": "2026-12-01", "file": "kyp-db-\u001b.kydb")"), "error 2:34"},
      {"picked file with DEL", "unsafe-file",
       db(R"("date": "2026-12-01", "file": "kyp-db-\u007f.kydb")"), "error 2:34"},
      {"picked file with the last C1 control", "unsafe-file",
       db(R"("date": "2026-12-01", "file": "kyp-db-\u009f.kydb")"), "error 2:34"},
      {"picked file with the first character after the C1 controls", "unsafe-file",
       db(R"("date": "2026-12-01", "file": "kyp-db-\u00a0.kydb")"), ""},
      {"only an unpicked file is bad", "unsafe-file",
       "{\"database\": [{\"date\": \"2026-12-01\", \"file\": \"kyp-db-1.kydb\"},\n"
       "  {\"date\": \"2026-11-01\", \"file\": \"\"}]}",
       ""},
      {"missing under the root", "unpublished-file",
       db(R"("date": "2026-12-01", "file": "db/kyp-db-2.kydb")"), "error 2:34", true},
      {"a folder, not a file", "unpublished-file", db(R"("date": "2026-12-01", "file": "db")"),
       "error 2:34", true},
      {"above releases/, where the same name lies", "unpublished-file",
       db(R"("date": "2026-12-01", "file": "../kyp-db-1.kydb")"), "error 2:34", true},
      {"back into releases/ from above", "unpublished-file",
       db(R"("date": "2026-12-01", "file": "../releases/db/kyp-db-1.kydb")"), "error 2:34", true},
      {"published", "unpublished-file", db(kGood + R"(, "size": 1, "sha256": ")" + kA + "\""), "",
       true},
      {"size differs", "size-mismatch", db(kGood + R"(, "size": 2)"), "error 2:48", true},
      {"size fits", "size-mismatch", db(kGood + R"(, "size": 1)"), "", true},
      {"digest differs", "digest-mismatch",
       db(kGood + R"(, "sha256": ")" + std::string(64, '0') + "\""), "error 2:48", true},
      {"digest fits", "digest-mismatch", db(kGood + R"(, "sha256": ")" + kA + "\""), "", true},
      {"digest in capitals fits", "digest-mismatch",
       db(kGood + R"(, "sha256": ")" + kAUpper + "\""), "", true},
      {"day without its zero", "date-form",
       "{\"database\": [{\"date\": \"2026-10-01\", \"file\": \"kyp-db-1.kydb\"},\n"
       "  {\"date\": \"2026-9-30\", \"file\": \"kyp-db-2.kydb\"}]}",
       "warning 2:12"},
      {"dates and times in fixed form", "date-form",
       "{\"database\": [{\"date\": \"2026-10-01\", \"file\": \"kyp-db-1.kydb\"},\n"
       "  {\"date\": \"2026-10-01T10:00:00Z\", \"file\": \"kyp-db-2.kydb\"}]}",
       ""},
      {"no such day", "invalid-date", db(R"("date": "2026-02-29", "file": "kyp-db-1.kydb")"),
       "warning 2:12"},
      {"leap day", "invalid-date", db(R"("date": "2024-02-29", "file": "kyp-db-1.kydb")"), ""},
      {"next year", "future-date", db(R"("date": "2027-01-01", "file": "kyp-db-1.kydb")"),
       "warning 2:12"},
      {"today", "future-date", db(R"("date": "2026-12-15", "file": "kyp-db-1.kydb")"), ""},
      {"two on the newest date", "tied-newest",
       "{\"database\": [{\"date\": \"2026-12-01\", \"file\": \"kyp-db-1.kydb\"},\n"
       "  {\"date\": \"2026-12-01\", \"file\": \"kyp-db-2.kydb\"}]}",
       "warning 1:24"},
      {"tie below the newest", "tied-newest",
       "{\"database\": [{\"date\": \"2026-12-01\", \"file\": \"kyp-db-1.kydb\"},\n"
       "  {\"date\": \"2026-11-01\", \"file\": \"kyp-db-2.kydb\"},"
       "{\"date\": \"2026-11-01\", \"file\": \"kyp-db-3.kydb\"}]}",
       ""},
      {"capital key", "key-case", db(R"("Date": "2026-12-01", "file": "kyp-db-1.kydb")"),
       "warning 2:4"},
      {"capital list", "key-case", "{\"Database\": []}", "warning 1:2"},
      {"lower case", "key-case", db(kGood), ""},
      {"misspelt key", "unknown-key", db(kGood + R"(, "fiel": "x")"), "warning 2:68"},
      {"the checkers' keys", "unknown-key", db(kGood + R"(, "size": 1, "sha256": "x")"), ""},
      {"the checkers' keys count as written", "unknown-key", db(kGood + R"(, "SIZE": 1)"),
       "warning 2:68"},
      {"field twice", "duplicate-field", db(kGood + R"(, "DATE": "2026-11-01")"), "warning 2:68"},
      {"list twice", "duplicate-field", "{\"firmware\": [],\n \"firmware\": null}", "warning 2:2"},
      {"fields once", "duplicate-field", db(kGood), ""},
      {"null element", "null-release", "{\"database\": [\n  null]}", "warning 2:3"},
      {"null list", "null-release", "{\"database\": null}", ""},
      {"no date", "release-without-date", db(R"("file": "kyp-db-1.kydb")"), "warning 2:3"},
      {"null date", "release-without-date", db(R"("date": null, "file": "kyp-db-1.kydb")"),
       "warning 2:3"},
      {"dated", "release-without-date", db(kGood), ""},
      {"no file", "release-without-file", db(R"("date": "2026-12-01")"), "warning 2:3"},
      {"with file", "release-without-file", db(kGood), ""},
      {"question mark", "file-query", db(R"("date": "2026-12-01", "file": "kyp-db-1.kydb?v=2")"),
       "warning 2:34"},
      {"hash sign", "file-query", db(R"("date": "2026-12-01", "file": "db#1/kyp-db-1.kydb")"),
       "warning 2:34"},
      {"columns in characters, not bytes", "file-query",
       db("\"version\": \"\u2014\u00e4\", \"date\": \"2026-12-01\", \"file\": "
          "\"kyp-db-1.kydb?v=2\""),
       "warning 2:51"},
      {"plain path", "file-query", db(kGood), ""},
      {"firmware named as a database", "file-pattern",
       "{\"firmware\": [\n  {\"date\": \"2026-12-01\", \"file\": \"fw/kyp-db-1.kydb\"}]}",
       "warning 2:34"},
      {"name as a local bundle", "file-pattern", db(kGood), ""},
      {"numbers against the dates", "release-order",
       "{\"database\": [{\"release\": 2, \"date\": \"2026-11-01\", \"file\": \"kyp-db-1.kydb\"},\n"
       "  {\"release\": 1, \"date\": \"2026-12-01\", \"file\": \"kyp-db-2.kydb\"}]}",
       "warning 2:3"},
      {"numbers with the dates, listed newest first", "release-order",
       "{\"database\": [{\"release\": 2, \"date\": \"2026-12-01\", \"file\": \"kyp-db-1.kydb\"},\n"
       "  {\"release\": 1, \"date\": \"2026-11-01\", \"file\": \"kyp-db-2.kydb\"}]}",
       ""},
      {"size as a text", "field-type", db(kGood + R"(, "size": "1")"), "error 2:76"},
      {"size below 0", "field-type", db(kGood + R"(, "size": -1)"), "error 2:76"},
      {"size beyond int64", "field-type", db(kGood + R"(, "size": 1e30)"), "error 2:76"},
      {"digest too short", "field-type", db(kGood + R"(, "sha256": "deadbeef")"), "error 2:78"},
      {"digest not hex", "field-type",
       db(kGood + R"(, "sha256": ")" + std::string(63, '0') + "g\""), "error 2:78"},
      {"digest too long", "field-type", db(kGood + R"(, "sha256": ")" + kA + "0\""), "error 2:78"},
      {"digest as a number", "field-type", db(kGood + R"(, "sha256": 12)"), "error 2:78"},
      {"size 0, a digest in capitals, nulls", "field-type",
       db(kGood + R"(, "size": 0, "sha256": ")" + kAUpper + R"(", "size": null, "sha256": null)"),
       ""},
      {"one number twice", "duplicate-release",
       "{\"database\": [{\"release\": 1, \"date\": \"2026-11-01\", \"file\": \"kyp-db-1.kydb\"},\n"
       "  {\"release\": 1, \"date\": \"2026-12-01\", \"file\": \"kyp-db-2.kydb\"}]}",
       "error 2:15"},
      {"one number in each list", "duplicate-release",
       "{\"database\": [{\"release\": 1, \"date\": \"2026-11-01\", \"file\": \"kyp-db-1.kydb\"}],\n"
       " \"firmware\": [{\"release\": 1, \"date\": \"2026-11-01\", \"file\": \"kyp-fw-1.bin\"}]}",
       ""},
      {"a list given again starts afresh", "duplicate-release",
       "{\"database\": [{\"release\": 1}],\n \"database\": [{\"release\": 1}]}", ""},
      {"neither size nor digest", "missing-digest", db(kGood), "warning 2:3"},
      {"no digest", "missing-digest", db(kGood + R"(, "size": 1)"), "warning 2:3"},
      {"a null digest", "missing-digest", db(kGood + R"(, "size": 1, "sha256": null)"),
       "warning 2:3"},
      {"both", "missing-digest", db(kGood + R"(, "size": 1, "sha256": ")" + kA + "\""), ""},
      {"a malformed digest is no missing one", "missing-digest",
       db(kGood + R"(, "size": 1, "sha256": "x")"), ""},
      {"a null release", "missing-digest", "{\"database\": [null]}", ""},
      {"a second object", "trailing-text", db(kGood) + "\n{}", "warning 5:1"},
      {"white space after", "trailing-text", db(kGood) + " \r\n\t", ""},
  };
  testing::tempDir root;
  std::filesystem::create_directories(root / "releases/db");
  testing::writeFile(root / "releases/db/kyp-db-1.kydb", "a");
  testing::writeFile(root / "kyp-db-1.kydb", "a");  // outside what is published
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> want =
        c.want.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.want};
    // Pieces of one byte, of a few and the whole text at once; places found
    // while reading, and in a second reading.
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{65536}}) {
      for (const bool lazy : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "pieces of " << piece << (lazy ? ", lazy" : ""));
        EXPECT_EQ(placesOf(check(c.text, c.root ? root.path() : "", piece, lazy), c.rule), want);
      }
    }
  }
}

// A list longer than the release-order rule sorts in memory, shuffled, its
// numbers following the dates but for one: that one is found, in its place.
TEST(CheckIndex, ReleaseOrderHoldsForLongLists) {
  constexpr int kCount = 100000;
  std::string text = "{\"database\": [\n";
  for (int i = 0; i < kCount; ++i) {
    const int slot = static_cast<int>(int64_t{i} * 7919 % kCount);
    const int number = slot == 4242 ? 1 : slot + 1;  // slot 0 also has 1
    char date[32];
    const time_t when = 946684800 + int64_t{slot} * 600;
    tm t{};
    ::gmtime_r(&when, &t);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &t);
    text += std::string(i ? ",\n" : "") + "{\"release\": " + std::to_string(number) +
            ", \"date\": \"" + date + "\", \"file\": \"kyp-db-" + std::to_string(i) + ".kydb\"}";
  }
  text += "]}\n";
  const checkReport report = check(text, "", 65536);
  int line = 0;
  for (int i = 0; i < kCount; ++i) {
    if (int64_t{i} * 7919 % kCount == 4242) line = i + 2;
  }
  EXPECT_EQ(placesOf(report, "release-order"),
            std::vector<std::string>{"warning " + std::to_string(line) + ":1"});
}

// The messages of one rule.
std::vector<std::string> messagesOf(const checkReport& report, std::string_view rule) {
  std::vector<std::string> out;
  for (const finding& f : report.Findings) {
    if (ruleOf(f.Rule).Name == rule) out.push_back(f.Message);
  }
  return out;
}

// A date out of the fixed forms is told of with a release that byte order
// wrongly puts behind or ahead of it, and only where that release's date
// differs from its own: the same day in two forms is no later date.
TEST(CheckIndex, ADateOutOfFormNamesOnlyAReleaseOfAnotherDate) {
  struct {
    const char* name;
    const char* fixed;  // the date of /database/0
    const char* other;  // the date of /database/1, out of form
    std::string how;
  } cases[] = {
      {"beats a later date", "2026-11-01", "2026-9-30",
       "compared as bytes it beats \"2026-11-01\" (/database/0), a later date"},
      {"loses to an earlier date", "2026-11-01", "01.12.2026",
       "compared as bytes it loses to \"2026-11-01\" (/database/0), an earlier date"},
      {"greater bytes, the same day", "2026-12-01", "2026-12-1", "byte order need not follow time"},
      {"smaller bytes, the same day", "2026-12-01", "01.12.2026",
       "byte order need not follow time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const checkReport report = check("{\"database\": [{\"date\": \"" + std::string(c.fixed) +
                                     "\", \"file\": \"kyp-db-1.kydb\"},\n  {\"date\": \"" +
                                     c.other + "\", \"file\": \"kyp-db-2.kydb\"}]}");
    const std::string head = "date \"" + std::string(c.other) +
                             "\" is not in the form YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ: ";
    EXPECT_EQ(messagesOf(report, "date-form"), std::vector<std::string>{head + c.how});
  }
}

// Dates out of form are compared with one another as well: with no date in
// form to go by, each of two that byte order puts the wrong way round names
// the other.
TEST(CheckIndex, DatesOutOfFormAreComparedWithEachOther) {
  const checkReport report = check(
      "{\"database\": [{\"date\": \"2026-9-30\", \"file\": \"kyp-db-1.kydb\"},\n"
      "  {\"date\": \"2026-10-1\", \"file\": \"kyp-db-2.kydb\"}]}");
  const std::string form = "is not in the form YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ: ";
  EXPECT_EQ(messagesOf(report, "date-form"),
            (std::vector<std::string>{
                "date \"2026-9-30\" " + form +
                    "compared as bytes it beats \"2026-10-1\" (/database/1), a later date",
                "date \"2026-10-1\" " + form +
                    "compared as bytes it loses to \"2026-9-30\" (/database/0), an earlier date"}));
}

// Each rule shows its first 100 findings by place and counts the rest, in
// both forms, and the counts at the end still take in every one. The
// release-order rule finds in the order of the dates, here the reverse of
// the text's, so its first shown are those placed first, not found first.
TEST(CheckIndex, ARuleShowsItsFirstHundredFindingsAndCountsTheRest) {
  // The release on line i + 2; a date i seconds before 2026-11-01T02:00:00Z.
  const auto unknownKey = [](int) { return std::string("\"date\": \"2026-11-01\", \"bogus\": 1"); };
  const auto dateForm = [](int) { return std::string("\"date\": \"2026-1-5\""); };
  const auto outOfOrder = [](int i) {
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    const int seconds = 7200 - i;
    return format("\"release\": %d, \"date\": \"2026-11-01T%s:%s:%sZ\"", i + 1, two(seconds / 3600),
                  two(seconds / 60 % 60), two(seconds % 60));
  };
  struct {
    const char* rule;
    std::function<std::string(int)> member;
    int releases, found;
    const char* more;     // the JSON's
    const char* summary;  // the text's last line
  } cases[] = {
      {"unknown-key", unknownKey, 100, 100, R"("more": {})", "0 errors, 101 warnings"},
      {"unknown-key", unknownKey, 101, 101, R"("more": {"unknown-key": 1})",
       "0 errors, 102 warnings"},
      {"date-form", dateForm, 101, 101, R"("more": {"date-form": 1})", "0 errors, 102 warnings"},
      {"release-order", outOfOrder, 102, 101, R"("more": {"release-order": 1})",
       "0 errors, 101 warnings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + std::to_string(c.found));
    std::string text = "{\"database\": [\n";
    for (int i = 0; i < c.releases; ++i) {
      text += format(
          "%s{\"file\": \"kyp-db-1.kydb\", \"size\": 1, \"sha256\": "
          "\"%s\", %s}\n",
          std::string_view(i ? "," : ""), kA, c.member(i));
    }
    const checkReport report = check(text + "]}\n", "", 4096);
    const std::string shown = textReport(report);
    const std::string tag = " [" + std::string(c.rule) + "]\n";
    const size_t last = shown.rfind(tag);
    ASSERT_NE(last, std::string::npos);
    const size_t lastLine = shown.rfind('\n', last) + 1;
    EXPECT_EQ(shown.substr(lastLine, 18), "releases.json:101:");
    const std::string after = shown.substr(last + tag.size());
    const std::string more = "and 1 more " + std::string(c.rule) + "\n";
    EXPECT_EQ(after.starts_with(more), c.found > 100) << after;
    EXPECT_TRUE(shown.ends_with("\n" + std::string(c.summary) + "\n")) << shown;
    size_t lines = 0;
    for (size_t at = 0; (at = shown.find(tag, at)) != std::string::npos; at += tag.size()) ++lines;
    EXPECT_EQ(lines, 100u);
    const std::string json = jsonReport(report);
    EXPECT_NE(json.find(c.more), std::string::npos) << json;
    const std::string rule = "\"rule\": \"" + std::string(c.rule) + "\"";
    size_t entries = 0;
    for (size_t at = 0; (at = json.find(rule, at)) != std::string::npos; at += rule.size())
      ++entries;
    EXPECT_EQ(entries, 100u);
  }
}

// -root looks for a listed file where an address would lead, dot segments
// resolved and never above DIR/releases/, up to a "?" or "#".
TEST(PathUnder, StaysUnderTheReleasesFolder) {
  struct {
    const char* file;
    const char* want;
  } cases[] = {
      {"db/kyp-db-1.kydb", "/w/releases/db/kyp-db-1.kydb"},
      {"../kyp-db-1.kydb", "/w/releases/kyp-db-1.kydb"},
      {"db/../../../etc/passwd", "/w/releases/etc/passwd"},
      {"/etc/passwd", "/w/releases/etc/passwd"},
      {"a/b?x=/../../c#d", "/w/releases/a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(pathUnder("/w", c.file), c.want);
  }
}

// The rows above cover each rule; here a clean index has no finding at all,
// and the picks are the updater's.
TEST(CheckIndex, ACleanIndexHasNoFindingsAndShowsThePicks) {
  const checkReport report = check(
      "{\"database\": [{\"version\": \"1\", \"release\": 1, \"date\": \"2026-11-01\", \"file\": "
      "\"db/kyp-db-1.kydb\", \"size\": 1, \"sha256\": \"" +
      kA +
      "\"},\n"
      "  {\"version\": \"2\", \"release\": 2, \"date\": \"2026-12-01\", \"file\": "
      "\"db/kyp-db-2.kydb\", \"size\": 1, \"sha256\": \"" +
      kAUpper +
      "\"}],\n"
      " \"firmware\": null}\n");
  EXPECT_TRUE(report.Findings.empty());
  EXPECT_EQ(textReport(report),
            "what an updater picks from releases.json:\n"
            "  hazard database: date \"2026-12-01\", file \"db/kyp-db-2.kydb\", version \"2\" "
            "(/database/1)\n"
            "  firmware: nothing published\n"
            "0 errors, 0 warnings\n");
}

// A byte that is not UTF-8 reads as U+FFFD (EF BF BD), as the updater reads
// it: raw, the first date would be the greater; read, the second is.
TEST(CheckIndex, ThePickIsTheUpdatersForTextsThatAreNotUtf8) {
  const checkReport report = check(
      "{\"database\": [{\"date\": \"2026-12-01\xff\", \"file\": \"kyp-db-1.kydb\"},\n"
      "  {\"date\": \"2026-12-01\xef\xbf\xbe\", \"file\": \"kyp-db-2.kydb\"}]}");
  ASSERT_EQ(report.Picks.size(), 2u);
  EXPECT_EQ(report.Picks[0].File, "kyp-db-2.kydb");
  EXPECT_EQ(report.Picks[0].Pointer, "/database/1");
}

// The updater's own texts, where it stops, and no picks.
TEST(CheckIndex, AnUnreadableIndexShowsTheUpdatersError) {
  struct {
    const char* name;
    std::string text;
    std::string failure;
  } cases[] = {
      {"empty", "", "bad releases.json: EOF"},
      {"cut off", "{\"database\": [", "bad releases.json: unexpected EOF"},
      {"array at the top", "[]", "bad releases.json: cannot read array into releases"},
      {"byte-order mark", "\xEF\xBB\xBF{}",
       "bad releases.json: invalid character 'ï' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const checkReport report = check(c.text, "", 1);
    EXPECT_EQ(report.ReadFailure, c.failure);
    EXPECT_NE(textReport(report).find("  nothing: it stops with"), std::string::npos);
  }
}

}  // namespace
}  // namespace kyp::index
