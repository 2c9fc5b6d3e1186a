#pragma once

#include <string>

#include "base/error.h"
#include "http/http_address.h"
#include "http/http_client.h"

namespace kyp {

// Fetches <base>/releases/<file> into the directory dir under the last
// element of file, never outside dir, and gives the path of the saved file.
// Prints "  downloading <address>…" first and, once the copy is
// complete, "  downloaded <name> (<KB> KB)". The file is created 0666 less the
// umask, or truncated; the body goes to it piece by piece as it arrives. Fails
// with the client's error, "<address>: HTTP <status>" for any status but 200,
// "open <path>: <reason>" where the file can't be made, and the read or write
// error of the copy, which leaves the partial file in place. Every path comes
// out with its control characters escaped, and the address as it prints itself.
result<std::string> download(httpClient& client, const httpAddress& base, const std::string& file,
                             const std::string& dir);

}  // namespace kyp
