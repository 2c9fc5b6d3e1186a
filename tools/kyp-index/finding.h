#pragma once

#include <string>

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

}  // namespace kyp::index
