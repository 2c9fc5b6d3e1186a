/*
 * Hashes memory or a whole file through one OpenSSL context, which a blake2b512 owns from
 * constructor to destructor. A constructor returns no error, so callers test ok() first, then add
 * the bytes and take the digest once.
 */
#include "minisign/blake2b.h"

#include <cerrno>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace kyp {
namespace {

EVP_MD_CTX* startedContext() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // A context that fails to start becomes null, so ok() has a single thing to test.
  if (ctx && EVP_DigestInit_ex(ctx, EVP_blake2b512(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

error noMemory() {
  return error("blake2b: cannot allocate memory");
}

}  // namespace

blake2b512::blake2b512() : ctx_(startedContext()) {}

blake2b512::~blake2b512() {
  // Freeing null is allowed, so a hash that never started can be destroyed too.
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void blake2b512::add(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

fileHash blake2b512::digest() {
  fileHash out{};
  unsigned int length = 0;
  // This finishes the context: nothing can be added afterwards.
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out.data(), &length);
  return out;
}

result<fileHash> hashBytes(std::string_view bytes) {
  blake2b512 hash;
  if (!hash.ok()) return noMemory();
  hash.add(bytes);
  return hash.digest();
}

result<fileHash> hashFile(const std::string& path) {
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorf("open %s: %s", path, describeErrno(errno));
  blake2b512 hash;
  if (!hash.ok()) return noMemory();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // An interrupted read has delivered nothing, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorf("read %s: %s", path, describeErrno(errno));
    if (n == 0) break;
    hash.add(std::string_view(buffer, static_cast<size_t>(n)));
  }
  return hash.digest();
}

}  // namespace kyp
