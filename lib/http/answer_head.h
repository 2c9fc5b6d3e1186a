#pragma once

#include <string>
#include <string_view>

namespace kyp {

// What the client reads of an answer's head, gathered from its lines as
// libcurl hands them over one at a time, line ends included.
struct answerHead {
  long Status = 0;
  std::string Location;
  std::string Encoding;  // the Content-Encoding
  // Whether the head of a final answer has ended; an interim (1xx) answer is
  // followed by another.
  bool Complete = false;

  // Takes one line of the head. A status line begins a new answer, and what
  // an interim one said is forgotten.
  void take(std::string_view line);
};

}  // namespace kyp
