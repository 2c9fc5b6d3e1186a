#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kyp {

// The bytes of a body as they came off the wire, kept until the reader has
// used them. Memory stays flat however fast the server sends: once a set
// amount waits unread, the buffer says it is full, and receiving is to pause
// until the reader has used it all.
class bodyBuffer {
 public:
  bodyBuffer();

  // Adds data after what is held; false where memory ran out.
  [[nodiscard]] bool append(std::string_view data);
  bool full() const;
  bool empty() const { return used_ == bytes_.size(); }
  std::string_view unread() const { return std::string_view(bytes_).substr(used_); }
  // Counts the first n unread bytes as used.
  void use(size_t n) { used_ += n; }
  // Forgets everything it holds, keeping the room.
  void clear();

 private:
  std::string bytes_;
  size_t used_ = 0;
};

}  // namespace kyp
