/*
 * Streams one file over HTTP to disk. The request is made and its status checked before the target
 * is opened, so a failed request or a refusing answer neither creates nor truncates a file. From
 * then on reading and writing alternate, and the byte count of the finished copy feeds the closing
 * message.
 */
#include "releases/download.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "base/console.h"
#include "base/escape.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "base/write_all.h"

namespace kyp {
namespace {

// The file lands directly in dir, whatever directories file names.
std::string targetPath(const std::string& file, const std::string& dir) {
  return cleanPath(dir + "/" + baseName(file));
}

// Copies the body into fd to its end; the number of bytes written, or the
// first read or write error.
result<int64_t> copyBody(httpBody& body, int fd, const std::string& path) {
  int64_t written = 0;
  for (;;) {
    result<std::string_view> piece = body.next();
    if (!piece.ok()) return piece.err();
    // An empty piece marks the end of the body, which is the loop's only way out without an error.
    if (piece.value().empty()) return written;
    if (error err = writeAll(fd, piece.value()))
      return errorf("write %s: %w", controlEscaped(path), err);
    written += static_cast<int64_t>(piece.value().size());
  }
}

}  // namespace

result<std::string> download(httpClient& client, const httpAddress& base, const std::string& file,
                             const std::string& dir) {
  const httpAddress address = base.followedBy("/releases/" + file);
  printOut("  downloading %s…\n", address);
  result<httpBody> answer = client.get(address);
  if (!answer.ok()) return answer.err();
  httpBody& body = answer.value();
  if (body.status() != 200) return errorf("%s: HTTP %d", address, body.status());

  const std::string path = targetPath(file, dir);
  unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return errorf("open %s: %s", controlEscaped(path), describeErrno(errno));
  result<int64_t> copied = copyBody(body, fd.get(), path);
  if (!copied.ok()) return copied.err();
  // The division rounds down: 1023 bytes print as 0 KB, 1024 as 1 KB. The bytes counted are those
  // written, after any decoding by the client.
  printOut("  downloaded %s (%d KB)\n", controlEscaped(baseName(file)), copied.value() / 1024);
  return path;
}

}  // namespace kyp
