#include "http/answer_head.h"

#include <cstdlib>

#include <strings.h>

#include "base/text.h"

namespace kyp {
namespace {

bool startsIgnoringCase(std::string_view line, std::string_view prefix) {
  return line.size() > prefix.size() &&
         ::strncasecmp(line.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

void answerHead::take(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    const size_t space = line.find(' ');
    *this = answerHead{};
    if (space != std::string_view::npos)
      Status = std::atol(std::string(line.substr(space + 1)).c_str());
  } else if (trimBlanksAndLineEnds(line).empty()) {
    if (Status >= 200) Complete = true;
  } else if (startsIgnoringCase(line, "location:")) {
    Location = std::string(trimBlanksAndLineEnds(line.substr(9)));
  } else if (startsIgnoringCase(line, "content-encoding:")) {
    Encoding = std::string(trimBlanksAndLineEnds(line.substr(17)));
  }
}

}  // namespace kyp
