#pragma once

#include <string>

#include "base/error.h"
#include "bundle_bytes.h"
#include "releases/file_check.h"

namespace kyp {

// Compares a bundle's bytes, as read once, against what the index states of
// them. The error names the file by displayName: "<name>: size <actual>,
// the index says <expected>" or "<name>: sha256 <actual>, the index says
// <expected>".
error verifyBundle(const bundleBytes& bytes, const std::string& displayName,
                   const fileCheck& check);

}  // namespace kyp
