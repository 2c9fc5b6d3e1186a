#include "release_handler.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "base/format.h"
#include "key_match.h"
#include "utf8_repair.h"

namespace kyp {
namespace {

constexpr releaseField kFields[] = {
    {"version", "Version", &release::Version},
    {"release", "Release", nullptr, &release::Release},
    {"date", "Date", &release::Date},
    {"file", "File", &release::File},
};

constexpr releaseList kLists[] = {
    {"firmware", "releases.Firmware", &releases::Firmware},
    {"database", "releases.Database", &releases::Database},
};

std::string_view typeName(jsonToken t) {
  switch (t) {
    case jsonToken::object:
      return "object";
    case jsonToken::array:
      return "array";
    case jsonToken::string:
    case jsonToken::key:
      return "string";
    case jsonToken::number:
      return "number";
    case jsonToken::trueLiteral:
    case jsonToken::falseLiteral:
      return "bool";
    case jsonToken::nullLiteral:
      break;
  }
  return "null";
}

// Equality of short texts without a call to the library's memcmp, which
// would cost more than the comparison.
bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The row whose key the key equals; nullptr for none.
template <class Row, size_t N>
const Row* rowFor(const Row (&rows)[N], std::string_view key) {
  for (const Row& row : rows) {
    if (same(key, row.Key)) return &row;
  }
  return nullptr;
}

// The row whose key the key names: exactly, as the index mostly writes them,
// or once folded.
template <class Row, size_t N>
const Row* rowNamed(const Row (&rows)[N], std::string_view key) {
  if (const Row* row = rowFor(rows, key)) return row;
  char folded[32];
  if (key.size() > sizeof folded) return nullptr;
  return rowFor(rows, std::string_view(folded, foldKey(key, folded)));
}

void clearRelease(release& r) {
  r.Version.clear();
  r.Release = 0;
  r.Date.clear();
  r.File.clear();
}

}  // namespace

void releaseHandler::end(uint64_t) {
  const token closed = std::exchange(open_, token::none);
  switch (closed) {
    case token::key:
      matchKey();
      return;
    case token::text:
      if (!isAscii(*text_)) repairUtf8(*text_);
      return;
    case token::number:
      takeNumber();
      return;
    case token::none:
      break;
  }
  // A container that was read: a release, a list or the index.
  if (at_ == where::item) {
    keepIfNewest();
    at_ = where::list;
  } else {
    at_ = at_ == where::list ? where::index : where::top;
  }
}

bool releaseHandler::beginElement(jsonToken t) {
  if (t != jsonToken::object && t != jsonToken::nullLiteral) return wrongType(t);
  clearRelease(reading_);
  if (t == jsonToken::nullLiteral) {
    keepIfNewest();
    return false;
  }
  at_ = where::item;
  field_ = nullptr;
  return true;
}

bool releaseHandler::beginList(jsonToken t) {
  if (!list_) return false;
  if (t != jsonToken::array && t != jsonToken::nullLiteral) return wrongType(t);
  // A list given twice: the later one replaces the earlier.
  (index_.*(list_->List)).clear();
  if (t == jsonToken::nullLiteral) return false;
  at_ = where::list;
  return true;
}

bool releaseHandler::beginIndex(jsonToken t) {
  if (t == jsonToken::nullLiteral) return false;
  if (t != jsonToken::object) return wrongType(t);
  at_ = where::index;
  return true;
}

void releaseHandler::matchKey() {
  // A key longer than the room is no key of ours.
  const std::string_view key =
      shortLength_ <= sizeof short_ ? std::string_view(short_, shortLength_) : std::string_view();
  if (at_ == where::index) {
    list_ = rowNamed(kLists, key);
  } else {
    field_ = rowNamed(kFields, key);
  }
}

void releaseHandler::takeNumber() {
  if (shortLength_ <= sizeof short_) {
    int64_t value = 0;
    const char* const end = short_ + shortLength_;
    const auto [stop, ec] = std::from_chars(short_, end, value);
    if (ec == std::errc() && stop == end) {
      reading_.*(field_->Integer) = value;
      return;
    }
  }
  // A fraction, an exponent or a value beyond int64.
  wrongType(jsonToken::number);
}

// The release just read stays where it is newer than the list's kept one:
// strictly, so that the first of equal dates is kept.
void releaseHandler::keepIfNewest() {
  std::vector<release>& kept = index_.*(list_->List);
  if (kept.empty()) {
    kept.emplace_back();
  } else if (!(reading_.Date > kept.front().Date)) {
    return;
  }
  // A swap, so that the storage of the loser is reused for the next release.
  std::swap(kept.front(), reading_);
}

// Notes the first value of the wrong type; false, for the callers that then
// skip the value.
bool releaseHandler::wrongType(jsonToken t) {
  if (typeError_) return false;
  const std::string_view type = typeName(t);
  switch (at_) {
    case where::top:
      typeError_ = errorf("cannot read %s into releases", type);
      break;
    case where::index:
      typeError_ = errorf("cannot read %s into %s ([]release)", type, list_->Name);
      break;
    case where::list:
      typeError_ = errorf("cannot read %s into %s element (release)", type, list_->Name);
      break;
    case where::item:
      typeError_ = errorf("cannot read %s into release.%s (%s)", type, field_->Name,
                          std::string_view(field_->Text ? "string" : "int64"));
      break;
  }
  return false;
}

}  // namespace kyp
