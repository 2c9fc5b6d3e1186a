/*
 * Turns a stream of JSON tokens into index members and releases for the rules, holding one release
 * at a time. at_ tells which container the walk is in, and open_ whether a key or a value is
 * taking text. Where begin gives false, the token is not entered and no end may follow for it, or
 * endContainer would close the container around it.
 */
#include "index_walker.h"

#include <utility>

#include "base/format.h"
#include "key_names.h"
#include "releases/utf8_repair.h"

namespace kyp::index {
namespace {

// A key or value longer than this is kept only to here: enough for every
// message, and memory stays bounded whatever the index holds.
constexpr size_t kKeptText = 4096;

valueKind kindOf(jsonToken token) {
  switch (token) {
    case jsonToken::object:
      return valueKind::object;
    case jsonToken::array:
      return valueKind::array;
    case jsonToken::key:
    case jsonToken::string:
      return valueKind::string;
    case jsonToken::number:
      return valueKind::number;
    case jsonToken::trueLiteral:
    case jsonToken::falseLiteral:
      return valueKind::boolean;
    case jsonToken::nullLiteral:
      break;
  }
  return valueKind::null;
}

// The list that an index key names, as the updater matches it.
const bundleKind* listNamed(std::string_view key) {
  for (const bundleKind& kind : kBundleKinds) {
    if (keyNames(key, kind.List)) return &kind;
  }
  return nullptr;
}

}  // namespace

bool indexWalker::begin(jsonToken token, uint64_t at) {
  if (token == jsonToken::key) return beginKey(at);
  switch (at_) {
    case where::top:
      if (token != jsonToken::object) return false;
      at_ = where::index;
      return true;
    case where::index:
      return beginIndexValue(token, at);
    case where::list:
      return beginElement(token, at);
    case where::release:
      return beginMemberValue(token, at);
    case where::after:
      break;
  }
  return false;
}

bool indexWalker::beginKey(uint64_t at) {
  if (at_ == where::release) {
    // Slots from earlier releases are used again, so Members may hold stale entries past Count.
    // filling_ points into the vector and is set anew for each key, as emplace_back may move the
    // members.
    if (release_.Count == release_.Members.size()) release_.Members.emplace_back();
    filling_ = &release_.Members[release_.Count];
  } else {
    filling_ = &member_;
  }
  filling_->Key.clear();
  filling_->Text.clear();
  filling_->KeyAt = place(at);
  open_ = open::key;
  return true;
}

// A text may come in parts. With 4090 bytes kept, a part of 10 adds its first 6, and later parts
// add nothing.
void indexWalker::text(std::string_view part) {
  std::string& kept = open_ == open::key ? filling_->Key : filling_->Text;
  if (kept.size() + part.size() <= kKeptText) {
    kept.append(part);
  } else if (kept.size() < kKeptText) {
    kept.append(part.substr(0, kKeptText - kept.size()));
  }
}

bool indexWalker::beginIndexValue(jsonToken token, uint64_t at) {
  member_.Kind = kindOf(token);
  member_.ValueAt = place(at);
  // Told before any element is read, because indexMember resets the list's state, which the
  // releases then fill.
  rules_.indexMember(member_);
  list_ = listNamed(member_.Key);
  if (!list_ || token != jsonToken::array) return false;
  listPointer_ = pointerTo("", member_.Key);
  next_ = 0;
  at_ = where::list;
  return true;
}

bool indexWalker::beginElement(jsonToken token, uint64_t at) {
  release_.Kind = list_;
  release_.List = &listPointer_;
  // Counted before the type is looked at, so skipped elements keep their place: in [1, {}] the
  // object has index 1.
  release_.Index = next_++;
  release_.At = place(at);
  release_.Null = false;
  release_.Count = 0;
  // A null is handed over here with no members, since false means that no end will come to do it.
  if (token == jsonToken::nullLiteral) {
    release_.Null = true;
    rules_.release(release_);
    return false;
  }
  if (token != jsonToken::object) return false;
  at_ = where::release;
  return true;
}

bool indexWalker::beginMemberValue(jsonToken token, uint64_t at) {
  filling_->Kind = kindOf(token);
  filling_->ValueAt = place(at);
  if (token == jsonToken::string || token == jsonToken::number) {
    open_ = open::value;
    return true;
  }
  // Literals and containers: their kind is all the checks need.
  memberRead();
  return false;
}

std::string indexWalker::pointerHere() const {
  switch (at_) {
    case where::index:
      return pointerTo("", member_.Key);
    case where::list:
      // beginElement has not yet counted the element about to begin, so next_ is still its index.
      return format("%s/%d", listPointer_, next_);
    case where::release:
      return pointerTo(release_.pointer(), filling_ ? filling_->Key : "");
    default:
      return "";
  }
}

void indexWalker::end(uint64_t) {
  // Clears open_ as it is read, so that the next end, if no key or value begins before it, closes
  // a container.
  switch (std::exchange(open_, open::none)) {
    case open::key:
      return;
    case open::value:
      // As the updater reads texts, so that dates compare as they do there.
      if (filling_->Kind == valueKind::string && !isAscii(filling_->Text))
        repairUtf8(filling_->Text);
      memberRead();
      return;
    case open::none:
      endContainer();
  }
}

void indexWalker::memberRead() {
  // A member that is not kept leaves Count as it was, and the next key overwrites its slot.
  if (rules_.keepMember(release_, *filling_)) ++release_.Count;
}

void indexWalker::endContainer() {
  switch (at_) {
    // The release is complete only here, so checks across its fields, such as for a missing date,
    // wait until now.
    case where::release:
      rules_.release(release_);
      at_ = where::list;
      return;
    case where::list:
      rules_.listEnded(*list_);
      at_ = where::index;
      return;
    default:
      at_ = where::after;
  }
}

}  // namespace kyp::index
