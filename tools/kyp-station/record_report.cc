#include "record_report.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include "base/console.h"
#include "base/escape.h"
#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "bounded_lines.h"
#include "releases/json_scanner.h"

namespace kyp {
namespace {

// Fills an entry from the tokens of one record line. The open containers
// are kept on a stack: the line's object, the "bundles" array, a bundle.
class entryReader {
 public:
  explicit entryReader(serviceEntry& entry) : entry_(entry) {}

  bool begin(jsonToken token, uint64_t) {
    const size_t depth = open_.size();
    if (token == jsonToken::key || isScalar(token)) {
      scalar_ = token;
      text_.clear();
      return true;
    }
    if (depth == 0 && token == jsonToken::object) return push(token);
    if (depth == 1 && key_[1] == "bundles") {
      if (token == jsonToken::array) return push(token);
      return wrongType("bundles", "an array");
    }
    if (depth == 2 && token == jsonToken::object) {
      entry_.Bundles.emplace_back();
      return push(token);
    }
    if (depth == 2) return wrongType("bundles", "an array of objects");
    if (depth == 0) problem_ = "not a JSON object";
    return false;  // a container where none is known: passed over
  }

  void text(std::string_view part) { text_ += part; }

  void end(uint64_t) {
    if (!scalar_) {
      open_.pop_back();
      return;
    }
    const jsonToken token = *scalar_;
    scalar_.reset();
    const size_t depth = open_.size();
    if (token == jsonToken::key) {
      if (depth < std::size(key_)) key_[depth] = text_;
      if (depth == 1) seen_.insert(text_);
      return;
    }
    if (depth == 1) topValue(key_[1], token);
    if (depth == 3) bundleValue(key_[3], token);
  }

  const std::string& problem() const { return problem_; }
  bool saw(const std::string& key) const { return seen_.count(key) > 0; }

 private:
  static bool isScalar(jsonToken t) { return t != jsonToken::object && t != jsonToken::array; }

  bool push(jsonToken token) {
    open_.push_back(token);
    return true;
  }

  bool wrongType(const std::string& key, const char* want) {
    if (problem_.empty()) problem_ = format("%q is not %s", key, want);
    return false;
  }

  void setText(const std::string& key, jsonToken token, std::string& into) {
    if (token == jsonToken::string) {
      into = text_;
    } else {
      wrongType(key, "a string");
    }
  }

  void textOrNull(const std::string& key, jsonToken token, std::optional<std::string>& into) {
    if (token == jsonToken::nullLiteral) {
      into.reset();
    } else if (token == jsonToken::string) {
      into = text_;
    } else {
      wrongType(key, "a string or null");
    }
  }

  void number(const std::string& key, jsonToken token, int64_t& into) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text_.c_str(), &end, 10);
    if (token != jsonToken::number || *end != '\0' || errno != 0) {
      wrongType(key, "a whole number");
      return;
    }
    into = n;
  }

  void topValue(const std::string& key, jsonToken token) {
    int64_t schema = 0;
    if (key == "schema") {
      number(key, token, schema);
      entry_.Schema = static_cast<int>(schema == 1 ? 1 : 0);
    }
    if (key == "station") setText(key, token, entry_.Station);
    if (key == "host") setText(key, token, entry_.Host);
    if (key == "slot") setText(key, token, entry_.Slot);
    if (key == "label") textOrNull(key, token, entry_.Label);
    if (key == "device") textOrNull(key, token, entry_.Device);
    if (key == "node") setText(key, token, entry_.Node);
    if (key == "started") setText(key, token, entry_.Started);
    if (key == "ended") setText(key, token, entry_.Ended);
    if (key == "result") setText(key, token, entry_.Result);
    if (key == "error") textOrNull(key, token, entry_.Error);
    if (key == "bundles") wrongType(key, "an array");
  }

  void bundleValue(const std::string& key, jsonToken token) {
    recordedBundle& b = entry_.Bundles.back();
    if (key == "kind") setText(key, token, b.Kind);
    if (key == "file") setText(key, token, b.File);
    if (key == "source") setText(key, token, b.Source);
    if (key == "size") number(key, token, b.Size);
    if (key == "sha256") setText(key, token, b.Sha256);
    if (key == "sent") {
      if (token == jsonToken::trueLiteral || token == jsonToken::falseLiteral) {
        b.Sent = token == jsonToken::trueLiteral;
      } else {
        wrongType(key, "true or false");
      }
    }
  }

  serviceEntry& entry_;
  std::vector<jsonToken> open_;
  std::string key_[4];  // the last key read at each depth
  std::optional<jsonToken> scalar_;
  std::string text_;
  std::string problem_;
  std::set<std::string> seen_;
};

bool onlySpace(std::string_view rest) {
  return rest.find_first_not_of(" \t\r") == std::string_view::npos;
}

// What a field of the CSV holds: one line, safe on a terminal and in a spreadsheet.
std::string csvField(std::string_view text) {
  std::string field = controlEscaped(text);
  if (!field.empty() && std::string_view("=+-@").find(field[0]) != std::string_view::npos) {
    field.insert(0, "'");
  }
  if (field.find_first_of(",\"") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// The bundle of kind the device accepted; null where it accepted none.
const recordedBundle* accepted(const serviceEntry& e, std::string_view kind) {
  for (const recordedBundle& b : e.Bundles) {
    if (b.Kind == kind && b.Sent) return &b;
  }
  return nullptr;
}

std::string xmlText(std::string_view text) {
  std::string escaped;
  for (const char c : controlEscaped(text)) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string testcase(const serviceEntry& e) {
  const std::string name =
      (e.Label ? *e.Label : e.Slot) + " " + e.Device.value_or("unknown") + " " + e.Started;
  std::string text = "  <testcase classname=\"" + xmlText("kyp-station." + e.Host) + "\" name=\"" +
                     xmlText(name) + "\"";
  if (e.Result == "failed") {
    const std::string why = xmlText(e.Error.value_or(""));
    return text + ">\n    <failure message=\"" + why + "\">" + why + "</failure>\n  </testcase>\n";
  }
  if (e.Result == "skipped") return text + ">\n    <skipped/>\n  </testcase>\n";
  // Never begun, so neither passed nor failed.
  if (e.Result == "stopped") {
    return text + ">\n    <skipped message=\"stopped before its update began\"/>\n  </testcase>\n";
  }
  return text + "/>\n";
}

// A line past this is none that a station wrote: it is passed over unread,
// so that a file of any size is read in this much memory.
constexpr size_t kMaxRecordLine = 64 * 1024;

constexpr const char* kJunitTail = "</testsuite>\n";

// What the JUnit report's head counts.
struct junitCounts {
  int64_t Tests = 0;
  int64_t Failures = 0;
  int64_t Skipped = 0;
  void add(const serviceEntry& e) {
    ++Tests;
    Failures += e.Result == "failed" ? 1 : 0;
    Skipped += e.Result == "skipped" || e.Result == "stopped" ? 1 : 0;
  }
};

std::string junitHead(const junitCounts& c) {
  return format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuite name=\"kyp-station\" tests=\"%d\" failures=\"%d\" errors=\"0\" "
      "skipped=\"%d\">\n",
      c.Tests, c.Failures, c.Skipped);
}

// One reading of the record.
struct recordPass {
  int Status = 0;         // 0, or 1 where a line was left out or the reading failed
  uint64_t Consumed = 0;  // the bytes read
};

// Reads the record open at fd from where it stands, up to upTo bytes where
// that is given, and hands each entry to use. A line that can't be read is
// left out and, where tell, told on standard error with its number, as a
// failed reading is.
recordPass eachEntry(const std::string& path, int fd, std::optional<uint64_t> upTo, bool tell,
                     const std::function<void(const serviceEntry&)>& use) {
  boundedLines lines(fd, kMaxRecordLine, upTo);
  recordPass pass;
  for (int number = 1;; ++number) {
    result<std::optional<boundedLines::line>> next = lines.next();
    if (!next.ok()) {
      if (tell) writeErr(format("kyp-station: -report: read %s: %v\n", path, next.err()));
      pass.Status = 1;
      break;
    }
    if (!next.value()) break;
    const boundedLines::line& line = *next.value();
    if (!line.Cut && onlySpace(line.Text)) continue;
    result<serviceEntry> entry =
        line.Cut ? errorf("line longer than %d bytes", kMaxRecordLine) : readRecordLine(line.Text);
    if (entry.ok()) {
      use(entry.value());
    } else {
      if (tell) writeErr(format("kyp-station: %s:%d: %v\n", path, number, entry.err()));
      pass.Status = 1;
    }
  }
  pass.Consumed = lines.consumed();
  return pass;
}

int printCsv(const std::string& path, int fd) {
  writeOut(csvHeader());
  return eachEntry(path, fd, std::nullopt, true, [](const serviceEntry& e) { writeOut(csvRow(e)); })
      .Status;
}

// The head counts what follows it, so the record is read twice: once for
// the counts, once for the testcases, the second time only as far as the
// first went, so that lines appended meanwhile are left to the next report
// as a whole. Memory stays that of one line, whatever the record holds.
int printJunit(const std::string& path, int fd) {
  if (::lseek(fd, 0, SEEK_CUR) < 0) {
    writeErr(
        format("kyp-station: -report: %s: -junit reads the record twice, which this file "
               "can't be: %s\n",
               path, describeErrno(errno)));
    return 2;
  }
  junitCounts counts;
  const recordPass first =
      eachEntry(path, fd, std::nullopt, true, [&](const serviceEntry& e) { counts.add(e); });
  writeOut(junitHead(counts));
  if (::lseek(fd, 0, SEEK_SET) < 0) {
    writeErr(format("kyp-station: -report: read %s: %s\n", path, describeErrno(errno)));
    return 1;
  }
  eachEntry(path, fd, first.Consumed, false, [](const serviceEntry& e) { writeOut(testcase(e)); });
  writeOut(kJunitTail);
  return first.Status;
}

}  // namespace

result<serviceEntry> readRecordLine(std::string_view line) {
  serviceEntry entry;
  entry.Schema = 0;
  entryReader reader(entry);
  jsonScanner<entryReader> scanner(reader);
  error err = scanner.feed(line);
  if (!err) err = scanner.finish();
  if (err) return errorf("not JSON: %v", err);
  if (!reader.problem().empty()) return error(reader.problem());
  if (!onlySpace(line.substr(scanner.offset()))) return error("more than one JSON value");
  if (entry.Schema != 1) return error("not a record line of schema 1");
  for (const char* key : {"slot", "started", "ended", "result"}) {
    if (!reader.saw(key)) return errorf("no %q", key);
  }
  return entry;
}

std::string csvHeader() {
  return "started,ended,slot,label,device,result,error,database,firmware,node,host,"
         "database_sha256,firmware_sha256\r\n";
}

std::string csvRow(const serviceEntry& e) {
  const recordedBundle* database = accepted(e, "hazard database");
  const recordedBundle* firmware = accepted(e, "firmware");
  const std::string fields[] = {
      e.Started,
      e.Ended,
      e.Slot,
      e.Label.value_or(""),
      e.Device.value_or(""),
      e.Result,
      e.Error.value_or(""),
      database ? database->File : "",
      firmware ? firmware->File : "",
      e.Node,
      e.Host,
      database ? database->Sha256 : "",
      firmware ? firmware->Sha256 : "",
  };
  std::string row;
  for (size_t i = 0; i < std::size(fields); ++i) row += (i > 0 ? "," : "") + csvField(fields[i]);
  return row + "\r\n";
}

std::string junitReport(const std::vector<serviceEntry>& entries) {
  junitCounts counts;
  std::string cases;
  for (const serviceEntry& e : entries) {
    counts.add(e);
    cases += testcase(e);
  }
  return junitHead(counts) + cases + kJunitTail;
}

int printReport(const std::string& path, bool junit) {
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    writeErr(format("kyp-station: -report: open %s: %s\n", path, describeErrno(errno)));
    return 2;
  }
  return junit ? printJunit(path, fd.get()) : printCsv(path, fd.get());
}

}  // namespace kyp
