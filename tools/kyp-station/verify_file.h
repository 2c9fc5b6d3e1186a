#pragma once

#include <string>

#include "base/error.h"
#include "releases/file_check.h"

namespace kyp {

// Compares the file at path against what the index states of it. The error
// names the file by displayName: "<name>: size <actual>, the index says
// <expected>" or "<name>: sha256 <actual>, the index says <expected>".
error verifyFile(const std::string& path, const std::string& displayName, const fileCheck& check);

}  // namespace kyp
