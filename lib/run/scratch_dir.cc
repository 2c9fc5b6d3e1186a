#include "run/scratch_dir.h"

#include <cerrno>
#include <cstdlib>
#include <random>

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

result<std::string> makeScratchDir() {
  const std::string root = tempRoot();
  std::random_device seed;
  std::mt19937 draw(seed());
  for (int attempt = 0;; ++attempt) {
    const std::string path = joinPath(root, "kyp-update" + std::to_string(draw()));
    // Held back until the directory is registered, so an interrupt can't leave it behind.
    const interruptsHeld held;
    if (::mkdir(path.c_str(), 0700) == 0) {
      removeOnInterrupt(path);
      return path;
    }
    // A taken name is worth another draw; anything else won't get better.
    if (errno != EEXIST || attempt == 10000) {
      return errorf("mkdir %s: %s", path, describeErrno(errno));
    }
  }
}

void removeTree(const std::string& path) {
  removeDirectoryNow(path);
}

}  // namespace kyp
