#pragma once

#include <string>

#include "base/error.h"

namespace kyp {

// A scratch directory that receives a run's downloads, owned by this value:
// it is removed with everything in it when the value goes, and an interrupt
// of the process removes it too. A fatal end (fatalf) runs no destructor, so
// it leaves the directory behind with what was downloaded into it: only a
// completed run deletes its scratch directory. A program that must not leave
// it behind on a fatal end calls removeNow() before.
class scratchDir {
 public:
  // None: path() is "".
  scratchDir() = default;

  // Makes a new directory "kyp-update<random number>" with mode 0700 in the
  // system's temporary directory ($TMPDIR, or /tmp where that is unset or
  // empty), drawing another number where the name exists. The error names the
  // directory: "mkdir <path>: <reason>".
  static result<scratchDir> make();

  scratchDir(scratchDir&& other) noexcept;
  // Removes the directory held so far, then takes other's.
  scratchDir& operator=(scratchDir&& other) noexcept;
  scratchDir(const scratchDir&) = delete;
  scratchDir& operator=(const scratchDir&) = delete;
  ~scratchDir();

  // The directory's path; "" where there is none.
  const std::string& path() const { return path_; }

  // Deletes the directory with everything in it, where there is one;
  // failures are ignored. path() is "" after.
  void removeNow();

 private:
  explicit scratchDir(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

}  // namespace kyp
