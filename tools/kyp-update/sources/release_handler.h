#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/rapidjson.h>

#include "base/error.h"
#include "sources/key_match.h"
#include "sources/release_list_growth.h"
#include "sources/releases.h"
#include "sources/utf8_repair.h"

namespace kyp {

// The record's side of the parse: takes the parser's events (numbers as text)
// and fills a releases record. Keys match as keyIs has it; unknown keys are
// skipped with their values; null leaves a text or number field alone,
// empties a list and gives an empty release as a list element; the later of
// two values counts. A value of the wrong type is noted (the first counts) and
// the parse goes on, so that a syntax error or a cut-off text further on still
// wins, as it would for a reader that checks the whole text first.
class releaseHandler {
 public:
  explicit releaseHandler(releases& index) : index_(index) {}

  // The first value of the wrong type, as "cannot read <type> into <field>
  // (<type>)"; none where every value fitted.
  const error& typeError() const { return typeError_; }

  bool Null() {
    if (skip_ > 0) return true;
    if (at_ == where::index && list_) list_->clear();
    if (at_ == where::list) list_->emplace_back();
    return true;
  }
  bool Bool(bool) { return scalar("bool"); }
  // Numbers arrive as RawNumber alone.
  bool Int(int) { return true; }
  bool Uint(unsigned) { return true; }
  bool Int64(int64_t) { return true; }
  bool Uint64(uint64_t) { return true; }
  bool Double(double) { return true; }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    if (skip_ == 0 && at_ == where::item && field_ == kRelease) {
      int64_t value = 0;
      const auto [end, ec] = std::from_chars(s, s + n, value);
      if (ec != std::errc() || end != s + n) {
        wrongType("number");
        return true;
      }
      item().Release = value;
      return true;
    }
    return scalar("number");
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (skip_ == 0 && at_ == where::item) {
      if (std::string* text = textField()) {
        assignValidUtf8(*text, std::string_view(s, n));
        return true;
      }
    }
    return scalar("string");
  }
  bool StartObject() {
    if (skip_ > 0 || !take("object")) {
      ++skip_;
    } else if (at_ == where::top) {
      at_ = where::index;
    } else {
      if (list_->size() == list_->capacity()) growReleaseList(*list_);
      list_->emplace_back();
      at_ = where::item;
      field_ = kUnknown;
    }
    return true;
  }
  bool StartArray() {
    if (skip_ > 0 || !take("array")) {
      ++skip_;
    } else {
      // A list given twice: the later one replaces the earlier.
      list_->clear();
      at_ = where::list;
    }
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (skip_ > 0) return true;
    const std::string_view key(s, n);
    if (at_ == where::index) {
      listKey(key);
    } else {
      field_ = keyIs(key, "version")   ? kVersion
               : keyIs(key, "release") ? kRelease
               : keyIs(key, "date")    ? kDate
               : keyIs(key, "file")    ? kFile
                                       : kUnknown;
    }
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    if (skip_ > 0) {
      --skip_;
    } else {
      at_ = at_ == where::item ? where::list : where::top;
    }
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    if (skip_ > 0) {
      --skip_;
    } else {
      at_ = where::index;
      list_ = nullptr;
    }
    return true;
  }

 private:
  enum class where { top, index, list, item };
  static constexpr int kUnknown = -1, kVersion = 0, kRelease = 1, kDate = 2, kFile = 3;

  release& item() { return list_->back(); }
  std::string* textField() {
    switch (field_) {
      case kVersion:
        return &item().Version;
      case kDate:
        return &item().Date;
      case kFile:
        return &item().File;
      default:
        return nullptr;
    }
  }
  void listKey(std::string_view key);
  bool take(const char* type);
  bool scalar(const char* type);
  bool wrongType(const char* type);

  releases& index_;
  where at_ = where::top;
  int skip_ = 0;  // depth inside a value being skipped
  std::vector<release>* list_ = nullptr;
  std::string_view listName_;
  int field_ = kUnknown;
  error typeError_;
};

}  // namespace kyp
