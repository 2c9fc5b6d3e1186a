#include "date_form.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "index_rules.h"

namespace kyp::index {
namespace {

// How many fixed dates an offender is compared with when it comes, and how
// many offenders are compared with each fixed date that follows: enough for
// any list a person writes, and bounded for a generated one.
constexpr size_t kRecent = 8;
constexpr size_t kFollowed = 64;

}  // namespace

void dateFormRule::dated::set(const std::string& date, const dateReading& reading,
                              const releaseObject& r) {
  Date.assign(date);  // into the storage it has, where it can
  Seconds = reading.Seconds;
  List = r.List;
  Index = r.Index;
}

std::string dateFormRule::dated::pointer() const {
  return format("%s/%d", *List, Index);
}

void dateFormRule::compare(offender& o, const dated& other) {
  const dated& d = o.Self;
  if (!d.Seconds || !other.Seconds) return;
  if (d.Date > other.Date && *d.Seconds < *other.Seconds && !o.Beats) o.Beats = other;
  if ((d.Date < other.Date) && (*d.Seconds > *other.Seconds) && !o.LosesTo) o.LosesTo = other;
}

void dateFormRule::add(const std::string& date, const dateReading& reading, const releaseObject& r,
                       const member& dateMember) {
  if (!reading.Fixed) {
    if (offenders_.size() == findingList::kShown + kRecent) {
      ++more_;
      return;
    }
    offender o;
    o.Self.set(date, reading, r);
    o.Pointer = pointerTo(r.pointer(), dateMember.Key);
    o.At = dateMember.ValueAt;
    for (const dated& other : recent_) compare(o, other);
    offenders_.push_back(std::move(o));
    return;
  }
  if (!reading.Seconds) return;
  if (recent_.size() < kRecent) recent_.emplace_back();
  dated& here = recent_[next_];
  next_ = (next_ + 1) % kRecent;
  here.set(date, reading, r);
  for (size_t i = 0; i < offenders_.size() && i < kFollowed; ++i) compare(offenders_[i], here);
  if (!max_ || here.Date > max_->Date) max_ ? max_->set(date, reading, r) : void(max_ = here);
  if (!min_ || here.Date < min_->Date) min_ ? min_->set(date, reading, r) : void(min_ = here);
}

void dateFormRule::finish(findingList& out) {
  for (size_t i = 0; i < offenders_.size(); ++i) {
    offender& o = offenders_[i];
    for (const std::optional<dated>& other : {max_, min_}) {
      if (other) compare(o, *other);
    }
    // Its neighbours out of form, a few each side: every offender compared
    // with every other made a generated list of them quadratic.
    const size_t from = i > kRecent ? i - kRecent : 0;
    const size_t to = std::min(offenders_.size(), i + kRecent + 1);
    for (size_t j = from; j < to; ++j) compare(o, offenders_[j].Self);
    std::string how = "byte order need not follow time";
    if (o.Beats) {
      how = format("compared as bytes it beats %q (%s), a later date", clipped(o.Beats->Date),
                   o.Beats->pointer());
    } else if (o.LosesTo) {
      how = format("compared as bytes it loses to %q (%s), an earlier date",
                   clipped(o.LosesTo->Date), o.LosesTo->pointer());
    }
    out.add({ruleId::dateForm, o.Pointer, o.At,
             format("date %q is not in the form YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ: %s",
                    clipped(o.Self.Date), how)});
  }
  offenders_.clear();
  out.countMore(ruleId::dateForm, std::exchange(more_, 0));
}

}  // namespace kyp::index
