/*
 * Turns an error number into message text.
 */
#include "base/system_error.h"

#include <cstring>

#include "base/text.h"

namespace kyp {

std::string describeErrno(int errnum) {
  // An unknown number gives null, from which no std::string may be built.
  std::string text = ::strerrordesc_np(errnum) ? ::strerrordesc_np(errnum) : "";
  if (text.empty()) return "errno " + std::to_string(errnum);
  return lowerOrdinaryFirstWord(text);
}

}  // namespace kyp
