#include "index_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>

#include "base/format.h"
#include "base/paths.h"
#include "date_form.h"
#include "key_names.h"
#include "release_date.h"
#include "release_order.h"
#include "releases/release_fields.h"

namespace kyp::index {
namespace {

// The fields of a release, by their rows in the table.
constexpr size_t kVersion = releaseFieldIndex("version");
constexpr size_t kRelease = releaseFieldIndex("release");
constexpr size_t kDate = releaseFieldIndex("date");
constexpr size_t kFile = releaseFieldIndex("file");
constexpr size_t kSize = releaseFieldIndex("size");
constexpr size_t kSha256 = releaseFieldIndex("sha256");

struct keyFill {
  const releaseField* Field = nullptr;
  bool Folded = false;
};

// Equality of short texts without a call to the library's memcmp, which
// would cost more than the comparison.
bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The field a key fills: the key as written, or, for the updater's own
// fields, once its case is folded; the checkers' keys count only as written.
keyFill releaseKey(std::string_view key) {
  for (const releaseField& f : kReleaseFields) {
    if (same(key, f.Key)) return {&f, false};
  }
  for (const releaseField& f : kReleaseFields) {
    if (!f.Checked && keyNames(key, f.Key)) return {&f, true};
  }
  return {};
}

// The keys of a table's rows: what a mistyped key may have meant.
template <class Row, size_t N>
std::vector<std::string_view> keysOf(const Row (&rows)[N], std::string_view Row::*key) {
  std::vector<std::string_view> out;
  for (const Row& row : rows) out.push_back(row.*key);
  return out;
}

const bundleKind* listKind(std::string_view key, bool& folded) {
  for (const bundleKind& kind : kBundleKinds) {
    if (keyNames(key, kind.List)) {
      folded = key != kind.List;
      return &kind;
    }
  }
  return nullptr;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b, letters
// compared without case; anything above 2 as 3.
int editDistance(std::string_view a, std::string_view b) {
  if (a.size() > b.size() + 2 || b.size() > a.size() + 2) return 3;
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const int cost = lower(a[i - 1]) != lower(b[j - 1]);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return std::min(d[a.size()][b.size()], 3);
}

}  // namespace

std::string clipped(std::string_view text) {
  constexpr size_t kShown = 60;
  if (text.size() <= kShown) return std::string(text);
  size_t cut = kShown;
  // Not inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

namespace {

// How an earlier key of the same field was written, where not as this one.
std::string spelling(const std::string& earlier, const std::string& key) {
  return earlier == key ? "" : format(" (first as %q)", clipped(earlier));
}

bool hasControl(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  // U+0080 to U+009F, C1 controls, as UTF-8.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xC2 &&
        static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

// Why an updater that picks a release with this file fails to download it; "" where it doesn't.
std::string unsafeBecause(std::string_view file) {
  if (file.empty()) return "is empty";
  if (file.ends_with("/")) return "ends in \"/\"";
  if (hasControl(file)) return "holds a control character";
  const std::string last = baseName(file);
  if (last == "." || last == "..") return format("ends in %q", last);
  return "";
}

}  // namespace

// A release's fields as an updater reads them, with the members that gave
// them, by their rows in the table.
struct indexRules::effective {
  std::array<const member*, kReleaseFieldCount> Members{};
  std::array<bool, kReleaseFieldCount> Given{};  // by a value other than null

  const member* operator[](size_t field) const { return Members[field]; }
};

namespace {

std::string_view viewOf(const member* m) {
  return m ? std::string_view(m->Text) : std::string_view();
}

std::optional<int64_t> integerOf(const member* m) {
  if (!m || m->Kind != valueKind::number) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(m->Text.data(), m->Text.data() + m->Text.size(), value);
  if (ec != std::errc() || end != m->Text.data() + m->Text.size()) return std::nullopt;
  return value;
}

}  // namespace

struct indexRules::listState {
  const bundleKind* Kind = nullptr;
  std::string Pointer;  // the list's, key as written
  // The pick: the greatest date in byte order, the first of equals.
  bool Picked = false;
  std::string Date, File, Version, ElementPointer;
  std::string FilePointer, DatePointer;
  textPosition DateAt, FileAt;
  int64_t Ties = 0;
  std::vector<std::string> TiePointers;  // the first few after the pick
  dateFormRule Forms;
  std::unique_ptr<releaseOrder> Order;
};

indexRules::indexRules(findingList& out, int64_t now, std::function<void(const listedFile&)> onFile)
    : out_(out), now_(now), onFile_(std::move(onFile)) {
  for (const bundleKind& kind : kBundleKinds) {
    lists_.push_back(std::make_unique<listState>());
    lists_.back()->Kind = &kind;
  }
}

indexRules::~indexRules() = default;

indexRules::listState& indexRules::stateOf(const bundleKind& kind) {
  return *lists_[static_cast<size_t>(&kind - kBundleKinds)];
}

void indexRules::add(ruleId id, std::string pointer, textPosition at, std::string message) {
  out_.add({id, std::move(pointer), at, std::move(message)});
}

void indexRules::byteOrderMark(const std::string& updaterError) {
  add(ruleId::byteOrderMark, "", textPosition{},
      format("byte-order mark: an updater stops with %q", updaterError));
}

void indexRules::trailingText(textPosition at) {
  add(ruleId::trailingText, "", at, "text after the index object: an updater never reads it");
}

void indexRules::indexMember(const member& m) {
  const std::string pointer = pointerTo("", m.Key);
  bool folded = false;
  const bundleKind* kind = listKind(m.Key, folded);
  if (!kind) {
    static const std::vector<std::string_view> kListKeys = keysOf(kBundleKinds, &bundleKind::List);
    const std::string meant = nearestName(m.Key, kListKeys);
    add(ruleId::unknownKey, pointer, m.KeyAt,
        meant.empty() ? format("key %q fills nothing", clipped(m.Key))
                      : format("key %q fills nothing: did you mean %q?", clipped(m.Key), meant));
    return;
  }
  if (folded) {
    add(ruleId::keyCase, pointer, m.KeyAt,
        format("key %q fills %s only because case is ignored: write %q", clipped(m.Key), kind->List,
               kind->List));
  }
  for (const member& earlier : indexKeys_) {
    bool f = false;
    if (listKind(earlier.Key, f) != kind) continue;
    add(ruleId::duplicateField, pointer, m.KeyAt,
        format("%s given twice in the index%s: the later list counts", kind->List,
               spelling(earlier.Key, m.Key)));
    break;
  }
  indexKeys_.push_back({m.Key, m.KeyAt, m.Kind, "", m.ValueAt});
  // A later list replaces an earlier one, and null empties it.
  listState& s = stateOf(*kind);
  s = listState();
  s.Kind = kind;
  s.Pointer = pointer;
  if (m.Kind == valueKind::array) s.Order = std::make_unique<releaseOrder>(pointer);
}

void indexRules::release(const releaseObject& r) {
  listState& s = stateOf(*r.Kind);
  if (r.Null) {
    add(ruleId::nullRelease, r.pointer(), r.At,
        format("null in the %s list: an updater reads it as a release with nothing in it",
               r.Kind->List));
  }
  const effective e = members(r);
  const std::string_view file = viewOf(e[kFile]);
  // An empty text is given, and judged by the rules for dates and files.
  dateReading reading;
  if (e[kDate]) {
    reading = checkDate(s, *e[kDate], r);
  } else if (!r.Null) {
    add(ruleId::releaseWithoutDate, r.pointer(), r.At,
        "release without a date: it loses to every dated release");
  }
  if (!e[kFile]) {
    if (!r.Null)
      add(ruleId::releaseWithoutFile, r.pointer(), r.At,
          "release without a file: an updater that picks it can't download it");
  } else if (!file.empty()) {
    checkFile(*r.Kind, *e[kFile], r);
  }
  if (!r.Null) checkDigests(r, e);
  pick(s, r, e);
  const std::optional<int64_t> number = integerOf(e[kRelease]);
  if (s.Order && number)
    s.Order->addNumber(*number, r.Index, e[kRelease]->Key, e[kRelease]->ValueAt);
  if (s.Order && number && reading.Seconds) s.Order->add(*reading.Seconds, *number, r.Index, r.At);
  if (onFile_ && !file.empty()) {
    onFile_({std::string(file),
             {integerOf(e[kSize]), std::string(viewOf(e[kSha256]))},
             pointerTo(r.pointer(), e[kFile]->Key),
             e[kFile]->ValueAt});
  }
}

bool indexRules::keepMember(const releaseObject& r, const member& m) {
  if (releaseKey(m.Key).Field) return true;
  static const std::vector<std::string_view> kFieldKeys =
      keysOf(kReleaseFields, &releaseField::Key);
  const std::string meant = nearestName(m.Key, kFieldKeys);
  add(ruleId::unknownKey, pointerTo(r.pointer(), m.Key), m.KeyAt,
      meant.empty() ? format("key %q fills nothing", clipped(m.Key))
                    : format("key %q fills nothing: did you mean %q?", clipped(m.Key), meant));
  return false;
}

// The findings of the keys themselves, and the members that fill the fields.
indexRules::effective indexRules::members(const releaseObject& r) {
  effective e;
  std::array<const member*, kReleaseFieldCount> firstOf{};
  for (size_t i = 0; i < r.Count; ++i) {
    const member& m = r.Members[i];
    const keyFill k = releaseKey(m.Key);
    if (!k.Field) continue;  // told of by keepMember
    if (k.Folded) {
      add(ruleId::keyCase, pointerTo(r.pointer(), m.Key), m.KeyAt,
          format("key %q fills %s only because case is ignored: write %q", clipped(m.Key),
                 k.Field->Key, k.Field->Key));
    }
    const size_t field = static_cast<size_t>(k.Field - kReleaseFields);
    const member*& first = firstOf[field];
    if (first) {
      add(ruleId::duplicateField, pointerTo(r.pointer(), m.Key), m.KeyAt,
          format("%s given twice in one release%s: the later value that is not null counts",
                 k.Field->Key, spelling(first->Key, m.Key)));
    } else {
      first = &m;
    }
    if (m.Kind != valueKind::null) e.Given[field] = true;
    if (field == kSize || field == kSha256) checkFieldType(r, m, field);
    // A value of another type is the reader's error, and fills nothing here.
    const bool numeric = k.Field->Type == fieldType::integer;
    if (m.Kind == (numeric ? valueKind::number : valueKind::string)) e.Members[field] = &m;
  }
  return e;
}

// The pick, as newest has it: the first of the greatest dates.
void indexRules::pick(listState& s, const releaseObject& r, const effective& e) {
  const std::string_view date = viewOf(e[kDate]);
  // One comparison, for both the tie and the loss.
  const int order = s.Picked ? dateOrder(date, s.Date) : 1;
  if (order == 0) {
    ++s.Ties;
    if (s.TiePointers.size() < 3) s.TiePointers.push_back(r.pointer());
    return;
  }
  if (order < 0) return;
  s.Picked = true;
  s.Date = date;
  s.File = viewOf(e[kFile]);
  s.Version = viewOf(e[kVersion]);
  s.ElementPointer = r.pointer();
  s.DateAt = e[kDate] ? e[kDate]->ValueAt : r.At;
  s.FileAt = e[kFile] ? e[kFile]->ValueAt : r.At;
  s.FilePointer = e[kFile] ? pointerTo(r.pointer(), e[kFile]->Key) : r.pointer();
  s.DatePointer = e[kDate] ? pointerTo(r.pointer(), e[kDate]->Key) : r.pointer();
  s.Ties = 1;
  s.TiePointers.clear();
}

dateReading indexRules::checkDate(listState& list, const member& date, const releaseObject& r) {
  const dateReading d = readDate(date.Text);
  if (d.Fixed && d.Calendar && *d.Seconds <= now_) {
    list.Forms.add(date.Text, d, r, date);
    return d;
  }
  const std::string pointer = pointerTo(r.pointer(), date.Key);
  if (!d.Calendar) {
    add(ruleId::invalidDate, pointer, date.ValueAt,
        format("date %q is no calendar date", clipped(date.Text)));
  } else if (*d.Seconds > now_) {
    add(ruleId::futureDate, pointer, date.ValueAt,
        format("date %q lies in the future", clipped(date.Text)));
  }
  list.Forms.add(date.Text, d, r, date);
  return d;
}

namespace {

// Without the library's isxdigit, a call a character that cost more than the
// rest of a release's checks.
bool isDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    const char lower = static_cast<char>(c | 0x20);
    if (!((c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'f'))) return false;
  }
  return true;
}

// A value as a message shows it: a text quoted, a number as written, else its kind.
std::string shown(const member& m) {
  switch (m.Kind) {
    case valueKind::string:
      return format("%q", clipped(m.Text));
    case valueKind::number:
      return clipped(m.Text);
    case valueKind::object:
      return "an object";
    case valueKind::array:
      return "a list";
    case valueKind::boolean:
      return "true or false";
    default:
      return "null";
  }
}

}  // namespace

// A size or digest that no file can meet: the station refuses the index, and
// an updater checks nothing by it.
void indexRules::checkFieldType(const releaseObject& r, const member& m, size_t field) {
  if (m.Kind == valueKind::null) return;
  const bool size = field == kSize;
  if (size) {
    const std::optional<int64_t> value = integerOf(&m);
    if (value && *value >= 0) return;
  } else if (m.Kind == valueKind::string && isDigest(m.Text)) {
    return;
  }
  add(ruleId::fieldType, pointerTo(r.pointer(), m.Key), m.ValueAt,
      size ? format("size %s is not an integer of 0 or more: no file can meet it", shown(m))
           : format("sha256 %s is not 64 hex digits: no file can meet it", shown(m)));
}

void indexRules::checkDigests(const releaseObject& r, const effective& e) {
  const bool size = e.Given[kSize], digest = e.Given[kSha256];
  if (size && digest) return;
  add(ruleId::missingDigest, r.pointer(), r.At,
      !size && !digest ? std::string("release without size and sha256: nothing checks its download")
      : size           ? std::string("release without sha256: only its size checks its download")
                       : std::string("release without size: only its sha256 checks its download"));
}

void indexRules::checkFile(const bundleKind& kind, const member& file, const releaseObject& r) {
  const std::string_view text = file.Text;
  // Two scans of the library's (find_first_of asks it once a character, and
  // a plain loop costs more than both on a file name's length).
  const size_t mark = std::min(text.find('?'), text.find('#'));
  if (mark != std::string::npos) {
    add(ruleId::fileQuery, pointerTo(r.pointer(), file.Key), file.ValueAt,
        format("file %q holds %q: the path of its address ends there", clipped(text),
               text.substr(mark, 1)));
  }
  // The name the file has on the server, which a user would copy.
  std::string_view name = text.substr(0, mark);
  // memrchr: the standard's reverse find is a loop a character at a time.
  if (const void* slash = ::memrchr(name.data(), '/', name.size()))
    name.remove_prefix(static_cast<size_t>(static_cast<const char*>(slash) - name.data()) + 1);
  if (!matchesPattern(name, kind)) {
    add(ruleId::filePattern, pointerTo(r.pointer(), file.Key), file.ValueAt,
        format("file name %q is not like %s: a copy beside the updater would not be found",
               clipped(name), kind.Pattern));
  }
}

void indexRules::listEnded(const bundleKind& kind) {
  listState& s = stateOf(kind);
  if (s.Picked) {
    const std::string why = unsafeBecause(s.File);
    if (!why.empty()) {
      add(ruleId::unsafeFile, s.FilePointer, s.FileAt,
          format("the picked %s's file %q %s: an updater's download fails", kind.Display,
                 clipped(s.File), why));
    }
  }
  if (s.Ties > 1 && !s.Date.empty()) {
    std::string others;
    for (const std::string& p : s.TiePointers) others += (others.empty() ? "" : ", ") + p;
    if (s.Ties > 1 + static_cast<int64_t>(s.TiePointers.size())) others += ", …";
    add(ruleId::tiedNewest, s.DatePointer, s.DateAt,
        format("%d releases share the newest date %q (also %s): which one an updater takes "
               "depends on the list's length",
               s.Ties, clipped(s.Date), others));
  }
  s.Forms.finish(out_);
  if (s.Order) s.Order->finish(out_);
}

std::vector<pickShown> indexRules::picks() const {
  std::vector<pickShown> out;
  for (const auto& s : lists_) {
    out.push_back({s->Kind, s->Picked, s->Date, s->File, s->Version, s->ElementPointer});
  }
  return out;
}

std::string nearestName(std::string_view key, const std::vector<std::string_view>& names) {
  std::string_view best;
  int bestDistance = 3;
  for (const std::string_view name : names) {
    const int d = editDistance(key, name);
    if (d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  }
  return std::string(best);
}

}  // namespace kyp::index
