/*
 * Hashes a file through one fixed 64 KiB buffer, so memory use doesn't grow with the file, then
 * spells the digest in hex; an empty file gives the digest of no bytes.
 */
#include "sha256.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace kyp {
namespace {

struct digestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::string hex(const unsigned char* bytes, unsigned size) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    // The high half goes first: 0xA7 gives "a7".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

result<std::string> fileSha256(const std::string& path) {
  unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorf("open %s: %s", path, describeErrno(errno));
  std::unique_ptr<EVP_MD_CTX, digestFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return errorf("sha256 %s: cannot allocate memory", path);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // A signal that came before any byte was read is no failure: the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorf("read %s: %s", path, describeErrno(errno));
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer, static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  // Sets size to the digest's real length, 32 bytes here, so that hex leaves out the unused rest
  // of the buffer.
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return hex(digest, size);
}

}  // namespace kyp
