/*
 * Builds JSON pointers for the index's parts: pointerTo escapes only key, so parent must already
 * be a pointer, and pointer() needs List set.
 */
#include "index_model.h"

#include "base/format.h"

namespace kyp::index {

std::string pointerTo(const std::string& parent, std::string_view key) {
  std::string out = parent + "/";
  for (const char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string releaseObject::pointer() const {
  return format("%s/%d", *List, Index);
}

}  // namespace kyp::index
