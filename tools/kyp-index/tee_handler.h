#pragma once

#include <cstdint>
#include <string_view>

#include "releases/json_scanner.h"

namespace kyp::index {

// Hands one scan's tokens to two handlers, each seeing exactly what it would
// see scanning alone: a token one of them skips is still read where the other
// takes it, and its parts and end are kept from the one that skipped it.
template <class First, class Second>
class teeHandler {
 public:
  teeHandler(First& first, Second& second) : first_{&first}, second_{&second} {}

  bool begin(jsonToken token, uint64_t at) {
    const bool container = token == jsonToken::object || token == jsonToken::array;
    const bool a = first_.begin(token, at, container, depth_);
    const bool b = second_.begin(token, at, container, depth_);
    if (!a && !b) return false;
    if (container) {
      ++depth_;
    } else {
      scalarOpen_ = true;
    }
    return true;
  }
  void text(std::string_view part) {
    first_.text(part);
    second_.text(part);
  }
  void end(uint64_t at) {
    const bool scalar = scalarOpen_;
    scalarOpen_ = false;
    if (!scalar) --depth_;
    first_.end(at, depth_, scalar);
    second_.end(at, depth_, scalar);
  }

 private:
  // One handler's side: whether it takes the token in progress, and from
  // which depth it skips a container.
  template <class Handler>
  struct side {
    Handler* handler;
    int skipFrom = -1;
    bool scalarTaken = false;

    bool begin(jsonToken token, uint64_t at, bool container, int depth) {
      if (skipFrom >= 0) return false;
      const bool taken = handler->begin(token, at);
      if (container && !taken) skipFrom = depth;
      if (!container) scalarTaken = taken;
      return taken;
    }
    void text(std::string_view part) {
      if (skipFrom < 0 && scalarTaken) handler->text(part);
    }
    // depth: that of the token ending, a container's once it is closed.
    void end(uint64_t at, int depth, bool scalar) {
      if (scalar) {
        if (scalarTaken && skipFrom < 0) handler->end(at);
        scalarTaken = false;
        return;
      }
      if (skipFrom == depth) {
        skipFrom = -1;
      } else if (skipFrom < 0) {
        handler->end(at);
      }
    }
  };

  side<First> first_;
  side<Second> second_;
  int depth_ = 0;
  bool scalarOpen_ = false;
};

}  // namespace kyp::index
