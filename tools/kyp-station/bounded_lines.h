#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kyp {

// A file from outside read a line at a time, each line kept up to a bound,
// so that reading it takes that much memory however long its lines run.
class boundedLines {
 public:
  struct line {
    std::string_view Text;  // the line without its line end, or its first bound bytes
    bool Cut = false;       // longer than the bound: the rest was passed over
  };

  // Reads fd (not owned) from where it stands, up to upTo bytes at most
  // where that is given.
  boundedLines(int fd, size_t bound, std::optional<uint64_t> upTo = std::nullopt);

  // The next line, valid until the next call; none at the end. A last line
  // without a line end is a line. Errors are the system's reason alone, for
  // the caller to name the file.
  result<std::optional<line>> next();
  // The bytes of the file taken so far, the lines given and the one under way.
  uint64_t consumed() const { return consumed_; }

 private:
  // More of the file into buffer_; false at its end.
  result<bool> fill();

  int fd_;
  size_t bound_;
  std::optional<uint64_t> upTo_;
  std::string buffer_;
  size_t start_ = 0;  // where the unread part of buffer_ begins
  size_t end_ = 0;    // where it ends
  std::string kept_;  // the line being read, up to the bound
  uint64_t consumed_ = 0;
};

}  // namespace kyp
