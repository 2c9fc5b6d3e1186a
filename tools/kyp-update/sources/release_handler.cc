#include "sources/release_handler.h"

#include "base/format.h"

namespace kyp {

void releaseHandler::listKey(std::string_view key) {
  list_ = keyIs(key, "firmware")   ? &index_.Firmware
          : keyIs(key, "database") ? &index_.Database
                                   : nullptr;
  listName_ = list_ == &index_.Firmware ? "releases.Firmware" : "releases.Database";
}

// Whether a composite value of this type is read into the record here;
// where not, it is skipped, and noted where a field of ours stands.
bool releaseHandler::take(const char* type) {
  const std::string_view t = type;
  switch (at_) {
    case where::top:
      return t == "object" || wrongType(type);
    case where::index:
      if (!list_) return false;
      return t == "array" || wrongType(type);
    case where::list:
      return t == "object" || wrongType(type);
    case where::item:
      if (field_ != kUnknown) wrongType(type);
      return false;
  }
  return false;
}

// A string, number or bool that no field of ours takes here.
bool releaseHandler::scalar(const char* type) {
  if (skip_ > 0) return true;
  if (at_ == where::index && !list_) return true;
  if (at_ == where::item && field_ == kUnknown) return true;
  wrongType(type);
  return true;
}

// Notes the first value of the wrong type; false, for the callers that then
// skip the value.
bool releaseHandler::wrongType(const char* type) {
  if (typeError_) return false;
  switch (at_) {
    case where::top:
      typeError_ = errorf("cannot read %s into releases", std::string_view(type));
      break;
    case where::index:
      typeError_ = errorf("cannot read %s into %s ([]release)", std::string_view(type), listName_);
      break;
    case where::list:
      typeError_ =
          errorf("cannot read %s into %s element (release)", std::string_view(type), listName_);
      break;
    case where::item: {
      static constexpr std::string_view fields[] = {"Version", "Release", "Date", "File"};
      typeError_ =
          errorf("cannot read %s into release.%s (%s)", std::string_view(type), fields[field_],
                 std::string_view(field_ == kRelease ? "int64" : "string"));
      break;
    }
  }
  return false;
}

}  // namespace kyp
