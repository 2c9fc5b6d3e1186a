/*
 * Keeps, for each key, the version last recorded, as a small text file in one state directory.
 * open makes the directory and checks it, after which seen reads a key's number and record
 * replaces it. Each replacement is written to a temporary file, synced and renamed over the old
 * one, so a reader finds either the old number or the new one whole. record doesn't compare
 * versions: a caller that wants them only to rise has to ask seen first.
 */
#include "version_state.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/escape.h"
#include "base/format.h"
#include "base/replaceable_file.h"
#include "base/system_error.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "minisign/small_file.h"

namespace kyp {
namespace {

// A version file is one number: 20 digits at most and a line feed.
constexpr size_t kMaxStateFileBytes = 64;

// dir and its missing parents, each made 0700.
error makeDirs(const std::string& dir) {
  // The search starts at 1 to pass over a leading slash: "/a/b" makes "/a", then "/a/b".
  for (size_t cut = dir.find('/', 1);; cut = dir.find('/', cut + 1)) {
    const std::string part = dir.substr(0, cut);
    // EEXIST also covers a plain file of that name, which open's own check then refuses.
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return errorf("state: mkdir %s: %s", controlEscaped(part), describeErrno(errno));
    }
    if (cut == std::string::npos) return error();
  }
}

std::optional<uint64_t> versionOf(const std::string& text) {
  if (text.size() < 2 || text.back() != '\n' || text.size() > 21) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so the value can't wrap: at 1844674407370955161 a next digit of 5
    // passes and 6 doesn't.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

error syncDir(const std::string& dir) {
  const unique_fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) {
    return errorf("state: fsync %s: %s", controlEscaped(dir), describeErrno(errno));
  }
  return error();
}

}  // namespace

result<versionState> versionState::open(const std::string& dir) {
  if (error err = makeDirs(dir)) return err;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return errorf("state: %s is no directory", controlEscaped(dir));
  }
  return versionState(dir);
}

std::string versionState::fileOf(const keyId& id) const {
  return dir_ + "/" + keyIdText(id) + ".version";
}

result<std::optional<uint64_t>> versionState::seen(const keyId& id) const {
  const std::string path = fileOf(id);
  struct stat st {};
  // lstat doesn't follow links, so a link to a missing target isn't taken for a key never seen.
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return std::optional<uint64_t>();
  // A FIFO or a device would hold the read forever.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return errorf("state: %s is no regular file", controlEscaped(path));
  }
  result<std::string> text = readSmallFile(path, kMaxStateFileBytes);
  if (!text.ok()) return errorf("state: %v", text.err());
  const std::optional<uint64_t> version = versionOf(text.value());
  if (!version) {
    return errorf("state: %s: not a version (a number and a line feed): %q", controlEscaped(path),
                  text.value());
  }
  return version;
}

error versionState::record(const keyId& id, uint64_t version) const {
  const std::string path = fileOf(id);
  // Looked at again as it is written: what stood there when it was read may
  // have been swapped for a device node, which the rename would take away.
  if (error err = replaceableFile(path)) return errorf("state: %v", err);
  // In the same directory, because rename can't cross file systems. mkostemp fills in the X's in
  // place.
  std::string temp = dir_ + "/." + keyIdText(id) + ".version.XXXXXX";
  const unique_fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid())
    return errorf("state: %s: mkstemp: %s", controlEscaped(path), describeErrno(errno));
  const std::string text = std::to_string(version) + "\n";
  if (error err = writeAll(fd.get(), text)) {
    ::unlink(temp.c_str());
    return errorf("state: %s: write: %v", controlEscaped(path), err);
  }
  // Synced before the rename, so that after a crash the name can't stand for contents never
  // written.
  if (::fsync(fd.get()) != 0) {
    // Saved because unlink may overwrite errno.
    const int e = errno;
    ::unlink(temp.c_str());
    return errorf("state: %s: fsync: %s", controlEscaped(path), describeErrno(e));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return errorf("state: %s: rename: %s", controlEscaped(path), describeErrno(e));
  }
  // Makes the rename itself last. If this fails, the new version is already in place.
  return syncDir(dir_);
}

std::string defaultStateDir() {
  if (::geteuid() == 0) return "/var/lib/kyp-station";
  const char* xdg = std::getenv("XDG_STATE_HOME");
  // A relative path is passed over and HOME tried instead.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/kyp-station";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  return std::string(home) + "/.local/state/kyp-station";
}

}  // namespace kyp
