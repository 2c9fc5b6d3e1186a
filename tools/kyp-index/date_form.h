#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "finding.h"
#include "release_date.h"

namespace kyp::index {

// The date-form rule for one list: each date out of the fixed forms, shown
// with a release that byte order wrongly puts behind or ahead of it. Memory
// grows with the offending dates, not with the list: the releases they are
// compared with are the extremes of the list, the last few before them and
// those that follow them.
class dateFormRule {
 public:
  void add(const std::string& date, const dateReading& reading, const std::string& pointer,
           textPosition at);
  void finish(std::vector<finding>& out);

 private:
  struct dated {
    std::string Date;
    std::optional<int64_t> Seconds;
    std::string Pointer;
    textPosition At;
  };
  struct offender {
    dated Self;
    std::optional<dated> Beats;    // a later date that it wrongly beats
    std::optional<dated> LosesTo;  // an earlier date that wrongly beats it
  };
  static void compare(offender& o, const dated& other);

  std::vector<offender> offenders_;
  std::deque<dated> recent_;  // the last dates in fixed form
  std::optional<dated> min_, max_;
};

}  // namespace kyp::index
