/*
 * Computes SHA-256 through OpenSSL's EVP interface, for bytes handed over in pieces or for a whole
 * file. An object starts its context when made, takes bytes by add and is finished by hex;
 * digestFile goes through these steps block by block.
 */
#include "digest/sha256.h"

#include <cerrno>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"

namespace kyp {
namespace {

// Null if the context can't be had or started, so both failures look the same to the caller.
EVP_MD_CTX* startedContext() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace

sha256::sha256() : ctx_(startedContext()) {}

sha256::~sha256() {
  // EVP_MD_CTX_free accepts null, so a failed start needs no case here.
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void sha256::add(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

// Finalises the context, so call it once, after the last add.
std::string sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: 0xa7 gives 'a', then '7'.
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

result<fileDigest> digestFile(const std::string& path) {
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorf("open %s: %s", path, describeErrno(errno));
  sha256 digest;
  if (!digest.ok()) return errorf("sha256 %s: cannot allocate memory", path);
  fileDigest out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errorf("read %s: %s", path, describeErrno(errno));
    if (n == 0) break;
    digest.add(std::string_view(buffer, static_cast<size_t>(n)));
    // Counts the bytes digested, so size and digest agree even if the file grows meanwhile.
    out.Size += n;
  }
  out.Sha256 = digest.hex();
  return out;
}

}  // namespace kyp
