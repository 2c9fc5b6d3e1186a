/*
 * Makes temporary directories that remove themselves, and reads and writes whole files in binary
 * mode, so that bytes pass unchanged.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kyp::testing {

tempDir::tempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X in place; an empty TMPDIR counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kyp-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

tempDir::~tempDir() {
  // With an error code, remove_all reports a file system failure without throwing from the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace kyp::testing
