#pragma once

#include <string>
#include <vector>

#include "finding.h"
#include "index_rules.h"

namespace kyp::index {

// Where a listed file lies under a folder laid out as the server is:
// root/releases/ and the file's path as the address would have it (up to a
// "?" or "#", dot segments resolved).
std::string pathUnder(const std::string& root, const std::string& file);

// The findings for one listed file against the copy at path: missing (or no
// regular file), a size or a SHA-256 that differ from what the release says.
std::vector<finding> checkPublishedFile(const listedFile& f, const std::string& path);

}  // namespace kyp::index

namespace kyp {
class httpAddress;
class httpClient;
}  // namespace kyp

namespace kyp::index {

// The findings for one listed file fetched from <base>/releases/<file>,
// the address the updater downloads: a status other than 200 or a failed
// request, a size or a SHA-256 that differ from what the release says.
std::vector<finding> checkServedFile(httpClient& client, const httpAddress& base,
                                     const listedFile& f);

}  // namespace kyp::index
