#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "index_model.h"
#include "index_rules.h"
#include "releases/json_scanner.h"
#include "text_position.h"

namespace kyp::index {

// The checks' side of the scan: takes a jsonScanner's tokens, puts each
// object of the index together as the neutral model has it (keys as written,
// every part with its line and column) and hands it to the rules one at a
// time. Values of the wrong type are skipped: the updater's own reader, fed
// the same tokens, tells of them.
class indexWalker {
 public:
  // offsetBase: what to add to the scanner's offsets for the place in the
  // text (a byte-order mark that the scanner was not given).
  indexWalker(indexRules& rules, positionTracker& positions, uint64_t offsetBase = 0)
      : rules_(rules), positions_(positions), base_(offsetBase) {}

  bool begin(jsonToken token, uint64_t at);
  void text(std::string_view part);
  void end(uint64_t at);

  // The JSON pointer of the token about to be begun.
  std::string pointerHere() const;

 private:
  enum class where : uint8_t { top, index, list, release, after };

  textPosition place(uint64_t at) { return positions_.at(at + base_); }
  bool beginKey(uint64_t at);
  bool beginIndexValue(jsonToken token, uint64_t at);
  bool beginElement(jsonToken token, uint64_t at);
  bool beginMemberValue(jsonToken token, uint64_t at);
  void endContainer();
  void memberRead();  // the member filling_ is complete

  indexRules& rules_;
  positionTracker& positions_;
  uint64_t base_;
  where at_ = where::top;
  enum class open : uint8_t { none, key, value } open_ = open::none;
  member member_;              // the index's member being read
  member* filling_ = nullptr;  // the member whose key or text arrives
  releaseObject release_;      // the release being read
  const bundleKind* list_ = nullptr;
  std::string listPointer_;
  int64_t next_ = 0;  // the index of the list's next element
};

}  // namespace kyp::index
