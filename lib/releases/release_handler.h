#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "releases/json_scanner.h"
#include "releases/release_fields.h"
#include "releases/releases.h"
#include "releases/utf8_repair.h"

namespace kyp {

// A list of the index, the same way.
struct releaseList {
  std::string_view Key;
  std::string_view Name;
  std::vector<release> releases::*List;
};

// The record's side of the scan: takes a jsonScanner's tokens and fills a
// releases record, keeping of each list only its newest release (the greatest
// Date, the first of equal ones), so that memory holds the kept release and
// the one being read and nothing else. Keys match exactly or ignoring case
// (foldKey); unknown keys are skipped with their values; null leaves a text or
// number field alone, empties a list and is an empty release as a list
// element; the later of two values counts; a list given twice starts afresh.
// A value of the wrong type is noted (the first counts) and skipped, and the
// scan goes on, so that a syntax error or a cut-off text further on still wins.
class releaseHandler {
 public:
  explicit releaseHandler(releases& index) : index_(index) {}

  // The first value of the wrong type, as "cannot read <type> into <field>
  // (<type>)"; none where every value fitted.
  const error& typeError() const { return typeError_; }

  bool begin(jsonToken token, uint64_t) {
    switch (at_) {
      case where::item:
        return token == jsonToken::key ? beginKey() : beginField(token);
      case where::list:
        return beginElement(token);
      case where::index:
        return token == jsonToken::key ? beginKey() : beginList(token);
      case where::top:
        return beginIndex(token);
    }
    return false;
  }
  // The text past which the reading ends, as "<key> is longer than 65536
  // bytes"; none while every kept text fits.
  const error& tooLong() const { return tooLong_; }

  void text(std::string_view part) {
    if (open_ == token::dropped) return;
    if (open_ != token::text) return appendShort(part);
    if (part.size() > textRoom_ - text_->size()) {
      if (!field_->Checked) return textTooLong();
      part = part.substr(0, textRoom_ - text_->size());
    }
    text_->append(part);
  }
  void end(uint64_t) {
    switch (std::exchange(open_, token::none)) {
      case token::key:
        return matchKey();
      case token::text:
        return repairUtf8(*text_);
      case token::number:
        return takeNumber();
      case token::dropped:
        return;
      case token::none:
        return endContainer();
    }
  }

 private:
  enum class where : uint8_t { top, index, list, item };
  // What the token being read fills: a container (none), a key, a text field
  // or the release number; or nothing, a text let go for its length.
  enum class token : uint8_t { none, key, text, number, dropped };

  bool beginKey() {
    shortLength_ = 0;
    open_ = token::key;
    return true;
  }
  bool beginField(jsonToken t) {
    if (!field_ || t == jsonToken::nullLiteral) return false;
    if (field_->Type == fieldType::text && t == jsonToken::string) {
      text_ = &field_->Text(reading_);
      text_->clear();
      textRoom_ = field_->Checked ? field_->Room : kKeptTextLimit;
      if (field_->Malformed) field_->Malformed(reading_, false);
      open_ = token::text;
      return true;
    }
    if (field_->Type == fieldType::integer && t == jsonToken::number) {
      shortLength_ = 0;
      open_ = token::number;
      return true;
    }
    if (!field_->Checked) return wrongType(t);
    field_->Malformed(reading_, true);
    return false;
  }
  bool beginElement(jsonToken t);
  bool beginList(jsonToken t);
  bool beginIndex(jsonToken t);
  void appendShort(std::string_view part) {
    // Past the room it can be neither a key of ours nor an int64: only its
    // length goes on counting.
    if (shortLength_ < sizeof short_)
      part.copy(short_ + shortLength_, std::min(sizeof short_ - shortLength_, part.size()));
    shortLength_ += part.size();
  }
  void endContainer();
  void matchKey();
  void takeNumber();
  void keepIfNewest();
  bool wrongType(jsonToken t);
  void textTooLong();

  releases& index_;
  where at_ = where::top;
  token open_ = token::none;
  const releaseList* list_ = nullptr;    // the list whose value is read
  const releaseField* field_ = nullptr;  // the field whose value is read
  release reading_;                      // the release being read
  std::string* text_ = nullptr;          // the text field being read
  size_t textRoom_ = SIZE_MAX;           // and how much of it is kept
  // A key or a number: enough of it to tell whether it is one of ours.
  char short_[24] = {};
  size_t shortLength_ = 0;
  error typeError_;
  error tooLong_;
};

}  // namespace kyp
