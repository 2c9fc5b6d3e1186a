#pragma once

#include <string>

namespace kyp {

// The directory that holds the running executable, symbolic links followed to
// the real file; "." where the system can't tell.
std::string searchDirectory();

// The full path of the greatest entry of dir, in byte order, whose whole name
// matches pattern ("*" stands for any run of characters, every other character
// for itself, a leading "." included); "" where none does. dir is taken
// literally and only its own entries count, whatever their kind. Never fails:
// a directory that can't be read gives what was read before the failure.
std::string newestLocal(const std::string& dir, const std::string& pattern);

}  // namespace kyp
