#pragma once

#include <string>

#include "flags/argument_scan.h"

namespace kyp::flags {

// A refusal in the words of Go's flag package, which the updater's and the
// station's command lines follow: "bad flag syntax: ---x", "flag provided but
// not defined: -x", "flag needs an argument: -port", "invalid value "x" for
// flag -jobs: parse error", "invalid value "99999" for flag -wait: out of
// range (0 to 86400)", "invalid boolean value "x" for -json: parse error"; a
// stray word gives "unexpected argument: x".
std::string goFlagMessage(const refusal& why);

}  // namespace kyp::flags
