#include "index_check.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "index_walker.h"
#include "releases/json_scanner.h"
#include "releases/release_handler.h"
#include "releases/release_reader.h"
#include "tee_handler.h"
#include "text_position.h"

namespace kyp::index {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUpdaterPrefix = "bad releases.json: ";

// The updater's reader, watched for the place of its first type error, which
// it notes without one.
class watchedReader {
 public:
  watchedReader(releaseHandler& reader, positionTracker& positions, const indexWalker& walker,
                uint64_t base)
      : reader_(reader), positions_(positions), walker_(walker), base_(base) {}

  bool begin(jsonToken token, uint64_t at) {
    const bool failedBefore = reader_.typeError().failed() || reader_.tooLong().failed();
    lastBegin_ = at;
    const bool taken = reader_.begin(token, at);
    if (!failedBefore && reader_.typeError().failed()) {
      place_ = positions_.at(at + base_);
      pointer_ = walker_.pointerHere();
    }
    return taken;
  }
  void text(std::string_view part) {
    const bool longBefore = reader_.tooLong().failed();
    reader_.text(part);
    // A text too long ends the updater's reading, whatever type error came before.
    if (!longBefore && reader_.tooLong().failed()) {
      place_ = positions_.at(lastBegin_ + base_);
      pointer_ = walker_.pointerHere();
    }
  }
  void end(uint64_t at) { reader_.end(at); }

  // The error that stops the updater's reading where the syntax doesn't, as
  // a finding, where there is one.
  std::optional<finding> typeError() const {
    if (!place_) return std::nullopt;
    const error& err = reader_.tooLong() ? reader_.tooLong() : reader_.typeError();
    return finding{ruleId::readError, pointer_, *place_, std::string(kUpdaterPrefix) + err.text()};
  }

 private:
  releaseHandler& reader_;
  positionTracker& positions_;
  const indexWalker& walker_;
  uint64_t base_;
  uint64_t lastBegin_ = 0;  // of the token being read
  std::optional<textPosition> place_;
  std::string pointer_;
};

// The first bytes of the text, enough to tell a byte-order mark.
result<std::string> head(byteSource& source) {
  std::string text;
  while (text.size() < kByteOrderMark.size()) {
    result<std::string_view> piece = source.next();
    if (!piece.ok()) return piece.err();
    if (piece.value().empty()) break;
    text.append(piece.value());
  }
  return text;
}

// The updater's own error for a text that begins with a byte-order mark.
std::string byteOrderMarkFailure() {
  class markOnly : public byteSource {
   public:
    result<std::string_view> next() override {
      return std::exchange(sent_, true) ? std::string_view() : kByteOrderMark;
    }

   private:
    bool sent_ = false;
  } source;
  releases index;
  return std::string(kUpdaterPrefix) + readReleases(source, index).text();
}

// Where the first byte other than white space stands in piece; npos for none.
size_t firstNonSpace(std::string_view piece) {
  return piece.find_first_not_of(" \t\r\n");
}

class checkRun {
 public:
  checkRun(checkReport& report, int64_t now, const std::function<void(const listedFile&)>& onFile,
           uint64_t base, bool lazyPlaces)
      : report_(report),
        positions_(lazyPlaces),
        rules_(found_, now, onFile),
        walker_(rules_, positions_, base),
        reader_(updaterIndex_),
        watched_(reader_, positions_, walker_, base),
        tee_(watched_, walker_),
        scanner_(tee_),
        base_(base) {}

  indexRules& rules() { return rules_; }
  findingList& found() { return found_; }

  // One piece of the text; scanned holds the part the scanner is given
  // (all of it but a byte-order mark). False once nothing more is wanted.
  bool feed(std::string_view piece, std::string_view scanned) {
    positions_.startPiece(piece);
    const uint64_t pieceAt = consumed_;
    consumed_ += piece.size();
    if (!scanner_.done()) {
      if (const error err = scanner_.feed(scanned)) {
        fail(err, positions_.at(base_ + scanner_.offset()));
        return false;
      }
      if (!scanner_.done()) return true;
      scanned.remove_prefix(static_cast<size_t>(base_ + scanner_.offset() - pieceAt) -
                            (piece.size() - scanned.size()));
    }
    const size_t trailing = firstNonSpace(scanned);
    if (trailing == std::string_view::npos) return true;
    rules_.trailingText(positions_.at(consumed_ - scanned.size() + trailing));
    return false;
  }

  void finish() {
    if (!scanner_.done() && !failed_) {
      if (const error err = scanner_.finish()) fail(err, positions_.at(consumed_));
    }
    if (failed_) return;
    if (std::optional<finding> typeError = watched_.typeError()) {
      report_.ReadFailure = typeError->Message;
      found_.add(std::move(*typeError));
    }
  }

  std::vector<pickShown> picks() const {
    std::vector<pickShown> out = rules_.picks();
    for (pickShown& pick : out) {
      const std::vector<release>& kept = updaterIndex_.*(pick.Kind->Releases);
      // What the updater itself kept is what the user sees.
      pick.Published = !kept.empty();
      if (!pick.Published) continue;
      pick.Date = kept.front().Date;
      pick.File = kept.front().File;
      pick.Version = kept.front().Version;
    }
    return out;
  }

 private:
  void fail(const error& err, textPosition at) {
    failed_ = true;
    report_.ReadFailure = std::string(kUpdaterPrefix) + err.text();
    found_.add({ruleId::readError, walker_.pointerHere(), at, report_.ReadFailure});
  }

  checkReport& report_;
  findingList found_;
  positionTracker positions_;
  indexRules rules_;
  indexWalker walker_;
  releases updaterIndex_;
  releaseHandler reader_;
  watchedReader watched_;
  teeHandler<watchedReader, indexWalker> tee_;
  jsonScanner<teeHandler<watchedReader, indexWalker>> scanner_;
  uint64_t base_;
  uint64_t consumed_ = 0;
  bool failed_ = false;
};

}  // namespace

result<checkReport> checkIndex(byteSource& source, const std::string& name, int64_t now,
                               const std::function<void(const listedFile&)>& onFile,
                               bool lazyPlaces) {
  checkReport report;
  report.Source = name;
  result<std::string> first = head(source);
  if (!first.ok()) return first.err();
  const bool mark = std::string_view(first.value()).starts_with(kByteOrderMark);
  auto run =
      std::make_unique<checkRun>(report, now, onFile, mark ? kByteOrderMark.size() : 0, lazyPlaces);
  const std::string markFailure = mark ? byteOrderMarkFailure() : "";
  if (mark) run->rules().byteOrderMark(markFailure);
  std::string_view piece = first.value();
  bool wanted = run->feed(piece, piece.substr(mark ? kByteOrderMark.size() : 0));
  while (wanted) {
    result<std::string_view> next = source.next();
    if (!next.ok()) return next.err();
    if (next.value().empty()) break;
    wanted = run->feed(next.value(), next.value());
  }
  run->finish();
  // A byte-order mark stops the updater at once, whatever follows.
  if (mark) report.ReadFailure = markFailure;
  report.Picks = run->picks();
  addFindings(report, std::move(run->found()));
  return report;
}

}  // namespace kyp::index
