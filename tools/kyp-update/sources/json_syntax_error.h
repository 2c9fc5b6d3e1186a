#pragma once

#include <string>

#include <rapidjson/error/error.h>

#include "base/error.h"

namespace kyp {

// The error for a syntax error that the parser reported as code at character
// c, with before holding the few characters read just ahead of it:
// "invalid character 'x' <where>", where <where> says what the parse expected,
// such as "after object key" or "in literal true (expecting 'r')".
error syntaxError(rapidjson::ParseErrorCode code, char c, const std::string& before);

}  // namespace kyp
