/*
 * Turns errno values into lower-case reasons that fit after a colon, as text or as an error.
 */
#include "base/system_error.h"

#include <cctype>
#include <cstring>

namespace kyp {

std::string describeErrno(int errnum) {
  // The description is null for an unknown number, which then reads "errno <number>".
  std::string text = ::strerrordesc_np(errnum) ? ::strerrordesc_np(errnum) : "";
  if (text.empty()) return "errno " + std::to_string(errnum);
  // Keep acronyms such as "RPC" as they stand.
  if (text.size() < 2 || !std::isupper(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

error systemError(int errnum) {
  return error(describeErrno(errnum));
}

}  // namespace kyp
