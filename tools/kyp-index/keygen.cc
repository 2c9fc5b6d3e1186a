/*
 * Makes a key pair and stores it as two files, the secret one first. Both go through createFile,
 * which refuses a path that exists and removes a file it could not finish. makeKeyPair then
 * derives the public key from that secret key and, where the public file fails, takes the secret
 * file away again, so that half a pair does not stay.
 */
#include "keygen.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "base/format.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "minisign/secret_key.h"

namespace kyp::index {
namespace {

// A file that did not exist before, with text in it and synced; where
// anything fails, it is removed again.
error createFile(const std::string& path, const std::string& text, mode_t mode) {
  // With O_EXCL the test for an existing file and the creation are one step, so nothing can appear
  // at path in between. The mode applies from the start: the secret is not first open to others
  // and narrowed later.
  const unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd.valid() && errno == EEXIST) {
    return errorf("keygen: %s exists, and a key is never overwritten", path);
  }
  if (!fd.valid()) return errorf("keygen: create %s: %s", path, describeErrno(errno));
  error err = writeAll(fd.get(), text);
  if (!err && ::fsync(fd.get()) != 0) err = error(describeErrno(errno));
  if (err) {
    ::unlink(path.c_str());
    return errorf("keygen: write %s: %v", path, err);
  }
  return {};
}

}  // namespace

result<std::string> makeKeyPair(const std::string& name) {
  auto key = generateSecretKey();
  if (!key.ok()) return errorf("keygen: %v", key.err());
  const std::string id = keyIdText(key.value().Id);
  const std::string secretPath = name + ".key", publicPath = name + ".pub";
  if (error err =
          createFile(secretPath, secretKeyFile(key.value(), "kyp-index secret key " + id), 0600)) {
    return err;
  }
  const publicKey pub = publicKeyOf(key.value());
  if (error err = createFile(publicPath, publicKeyFile(pub, "kyp-index public key " + id), 0644)) {
    ::unlink(secretPath.c_str());
    return err;
  }
  return format(
      "wrote %s and %s (key id %s)\n"
      "the public key: %s\n"
      "keep %s secret: readable by you alone, and never on the update server\n",
      publicPath, secretPath, id, publicKeyLine(pub), secretPath);
}

}  // namespace kyp::index
