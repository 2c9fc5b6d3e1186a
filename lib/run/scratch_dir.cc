#include "run/scratch_dir.h"

#include <cerrno>
#include <cstdlib>
#include <random>
#include <utility>

#include <sys/stat.h>

#include "base/format.h"
#include "base/paths.h"
#include "base/system_error.h"
#include "cleanup/interrupts.h"

namespace kyp {
namespace {

std::string tempRoot() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

}  // namespace

result<scratchDir> scratchDir::make() {
  const std::string root = tempRoot();
  std::random_device seed;
  std::mt19937 draw(seed());
  for (int attempt = 0;; ++attempt) {
    const std::string path = joinPath(root, "kyp-update" + std::to_string(draw()));
    // Held back until the directory is registered, so an interrupt can't leave it behind.
    const interruptsHeld held;
    if (::mkdir(path.c_str(), 0700) == 0) {
      removeOnInterrupt(path);
      return scratchDir(path);
    }
    // A taken name is worth another draw; anything else won't get better.
    if (errno != EEXIST || attempt == 10000) {
      return errorf("mkdir %s: %s", path, describeErrno(errno));
    }
  }
}

scratchDir::scratchDir(scratchDir&& other) noexcept : path_(std::exchange(other.path_, "")) {}

scratchDir& scratchDir::operator=(scratchDir&& other) noexcept {
  if (this != &other) {
    removeNow();
    path_ = std::exchange(other.path_, "");
  }
  return *this;
}

scratchDir::~scratchDir() {
  removeNow();
}

void scratchDir::removeNow() {
  if (path_.empty()) return;
  removeDirectoryNow(path_);
  path_.clear();
}

}  // namespace kyp
