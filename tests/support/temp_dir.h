#pragma once

#include <string>

namespace kyp::testing {

// A fresh directory under TMPDIR (or /tmp), removed with its contents when the
// object goes away.
class tempDir {
 public:
  tempDir();
  ~tempDir();
  tempDir(const tempDir&) = delete;
  tempDir& operator=(const tempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with name.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes data to path, replacing the file; throws std::runtime_error where it
// can't, which fails the test that called it.
void writeFile(const std::string& path, const std::string& data);
// The whole file, or "" where it can't be read.
std::string slurp(const std::string& path);

}  // namespace kyp::testing
