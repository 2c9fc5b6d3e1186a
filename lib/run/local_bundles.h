#pragma once

#include <array>
#include <iterator>
#include <string>

#include "http/http_address.h"
#include "releases/bundle_kinds.h"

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

// For each kind of bundle, in the order of kBundleKinds, its newest local
// file in dir, or "".
using localBundles = std::array<std::string, std::size(kBundleKinds)>;

// newestLocal of every kind, printing "  found <name>" for each one found.
localBundles findLocalBundles(const std::string& dir);

bool everyKindLocal(const localBundles& found);

// The line that says where the bundles not found here come from: the rest,
// or all of them, from base.
void printDownloadSource(const localBundles& found, const httpAddress& base);

}  // namespace kyp
