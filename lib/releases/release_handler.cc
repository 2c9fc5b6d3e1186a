#include "releases/release_handler.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "base/format.h"
#include "releases/key_match.h"
#include "releases/utf8_repair.h"

namespace kyp {
namespace {

constexpr releaseList kLists[] = {
    {"firmware", "releases.Firmware", &releases::Firmware},
    {"database", "releases.Database", &releases::Database},
};

template <class Row, size_t N>
constexpr bool keysFitAWord(const Row (&rows)[N]) {
  return std::all_of(rows, rows + N, [](const Row& row) { return row.Key.size() <= 8; });
}
static_assert(keysFitAWord(kReleaseFields) && keysFitAWord(kLists), "keys are compared as words");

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

// A key of eight bytes or fewer as one number, so that keys compare in one
// step each; text must have eight bytes of room, whatever its size.
uint64_t packed(std::string_view text) {
  uint64_t word;
  std::memcpy(&word, text.data(), 8);
  return text.size() >= 8 ? word : word & ((uint64_t{1} << (8 * text.size())) - 1);
}

constexpr uint64_t packedKey(std::string_view key) {
  uint64_t word = 0;
  for (size_t i = 0; i < key.size(); ++i)
    word |= uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
  return word;
}

template <class Row, size_t N>
constexpr std::array<uint64_t, N> packedKeys(const Row (&rows)[N]) {
  std::array<uint64_t, N> words{};
  for (size_t i = 0; i < N; ++i) words[i] = packedKey(rows[i].Key);
  return words;
}

constexpr std::array kFieldWords = packedKeys(kReleaseFields);
constexpr std::array kListWords = packedKeys(kLists);

// The row whose key the key equals, given the rows' packed keys; nullptr for
// none. The key has eight bytes of room.
template <class Row, size_t N>
const Row* rowFor(const Row (&rows)[N], const std::array<uint64_t, N>& words,
                  std::string_view key) {
  if (key.size() > 8) return nullptr;
  const uint64_t word = packed(key);
  for (size_t i = 0; i < N; ++i) {
    if (words[i] == word && rows[i].Key.size() == key.size()) return &rows[i];
  }
  return nullptr;
}

// The row whose key the key names: exactly, as the index mostly writes them,
// or once folded. The key has eight bytes of room.
template <class Row, size_t N>
const Row* rowNamed(const Row (&rows)[N], const std::array<uint64_t, N>& words,
                    std::string_view key) {
  if (const Row* row = rowFor(rows, words, key)) return row;
  char folded[32] = {};
  if (key.size() > sizeof folded - 8) return nullptr;
  return rowFor(rows, words, std::string_view(folded, foldKey(key, folded)));
}

// As a release that was just made, keeping the storage of its texts.
void clearRelease(release& r) {
  r.Version.clear();
  r.Release = 0;
  r.Date.clear();
  r.File.clear();
  r.Check.Size.reset();
  r.Check.Sha256.clear();
}

}  // namespace

// A container that was read: a release, a list or the index.
void releaseHandler::endContainer() {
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
  const bool fits = shortLength_ <= sizeof short_;
  const std::string_view key(short_, std::min(shortLength_, sizeof short_));
  if (at_ == where::index) {
    list_ = fits ? rowNamed(kLists, kListWords, key) : nullptr;
  } else {
    field_ = fits ? rowNamed(kReleaseFields, kFieldWords, key) : nullptr;
  }
}

namespace {

// Digits alone, as a release number is written, too few to overflow: the
// value at once. Anything else goes through from_chars.
bool plainInteger(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (const char c : text) {
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

}  // namespace

void releaseHandler::takeNumber() {
  int64_t value = 0;
  if (plainInteger(std::string_view(short_, std::min(shortLength_, sizeof short_)), value))
    return field_->Integer(reading_, value);
  if (shortLength_ <= sizeof short_) {
    const char* const end = short_ + shortLength_;
    const auto [stop, ec] = std::from_chars(short_, end, value);
    if (ec == std::errc() && stop == end) return field_->Integer(reading_, value);
  }
  // A fraction, an exponent or a value beyond int64.
  if (!field_->Checked) return void(wrongType(jsonToken::number));
  field_->Malformed(reading_, true);
}

// The text is not kept, and what it held so far is let go: the reading ends
// with the first piece that brings the text past the limit.
void releaseHandler::textTooLong() {
  if (!tooLong_)
    tooLong_ =
        errorf("%s is longer than %d bytes", field_->Key, static_cast<int64_t>(kKeptTextLimit));
  std::string().swap(*text_);
  open_ = token::dropped;
}

// The release just read stays where it is newer than the list's kept one:
// strictly, so that the first of equal dates is kept.
void releaseHandler::keepIfNewest() {
  std::vector<release>& kept = index_.*(list_->List);
  if (kept.empty()) {
    kept.emplace_back();
  } else if (dateOrder(reading_.Date, kept.front().Date) <= 0) {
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
                          std::string_view(field_->Type == fieldType::text ? "string" : "int64"));
      break;
  }
  return false;
}

}  // namespace kyp
