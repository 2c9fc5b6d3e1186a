#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "http/byte_source.h"

#include "rules.h"
#include "text_position.h"

namespace kyp::index {

// One thing check found, at a place in the index.
struct finding {
  ruleId Rule = ruleId::readError;
  std::string Pointer;  // JSON pointer to the value or member, keys as written: "/database/3/date"
  textPosition Where;
  std::string Message;  // one line; texts from the index escaped
};

// Fills in the lines and columns of findings that carry their offsets
// alone, in the order of their offsets, reading the text again from source.
error fillPlaces(std::vector<finding>& findings, byteSource& source);

}  // namespace kyp::index
