#pragma once

#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "http/byte_source.h"

namespace kyp::index {

// A file, or standard input, read piece by piece as a byteSource.
class fileSource : public byteSource {
 public:
  // path "-" stands for standard input. Errors read "open <path>: <reason>".
  static result<std::unique_ptr<fileSource>> open(const std::string& path);

  result<std::string_view> next() override;

 private:
  fileSource(unique_fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  unique_fd fd_;
  std::string path_;
  char buffer_[65536];
};

}  // namespace kyp::index
