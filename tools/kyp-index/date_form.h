#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "finding.h"
#include "finding_list.h"
#include "index_model.h"
#include "release_date.h"

namespace kyp::index {

// The date-form rule for one list: each date out of the fixed forms, shown
// with a release that byte order wrongly puts behind or ahead of it. The
// releases they are compared with are the extremes of the list, the last few
// before them, those that follow them and the few nearest offenders, so time
// grows linearly; and since only the first findings of a rule are shown, the
// offenders past those and their neighbours are counted, not kept, so memory
// stays flat.
class dateFormRule {
 public:
  void add(const std::string& date, const dateReading& reading, const releaseObject& r,
           const member& dateMember);
  void finish(findingList& out);

 private:
  // A date with the release that gives it.
  struct dated {
    std::string Date;
    std::optional<int64_t> Seconds;
    const std::string* List = nullptr;
    int64_t Index = 0;

    void set(const std::string& date, const dateReading& reading, const releaseObject& r);
    std::string pointer() const;
  };
  struct offender {
    dated Self;
    std::string Pointer;  // of its date
    textPosition At;
    std::optional<dated> Beats;    // a later date that it wrongly beats
    std::optional<dated> LosesTo;  // an earlier date that wrongly beats it
  };
  static void compare(offender& o, const dated& other);

  std::vector<offender> offenders_;  // the first ones
  int64_t more_ = 0;                 // offenders after those, counted only
  std::vector<dated> recent_;        // the last dates in fixed form, a ring
  size_t next_ = 0;                  // where in recent_ the next one goes
  std::optional<dated> min_, max_;
};

}  // namespace kyp::index
