#include "date_form.h"

#include "base/format.h"

namespace kyp::index {
namespace {

// How many fixed dates an offender is compared with when it comes, and how
// many offenders are compared with each fixed date that follows: enough for
// any list a person writes, and bounded for a generated one.
constexpr size_t kRecent = 8;
constexpr size_t kFollowed = 64;

}  // namespace

void dateFormRule::compare(offender& o, const dated& other) {
  const dated& d = o.Self;
  if (!d.Seconds || !other.Seconds) return;
  if (d.Date > other.Date && *d.Seconds < *other.Seconds && !o.Beats) o.Beats = other;
  if (d.Date<other.Date&& * d.Seconds> * other.Seconds && !o.LosesTo) o.LosesTo = other;
}

void dateFormRule::add(const std::string& date, const dateReading& reading,
                       const std::string& pointer, textPosition at) {
  dated here{date, reading.Seconds, pointer, at};
  if (!reading.Fixed) {
    offender o{here, std::nullopt, std::nullopt};
    for (const dated& other : recent_) compare(o, other);
    offenders_.push_back(std::move(o));
    return;
  }
  if (!here.Seconds) return;
  for (size_t i = 0; i < offenders_.size() && i < kFollowed; ++i) compare(offenders_[i], here);
  if (!max_ || here.Date > max_->Date) max_ = here;
  if (!min_ || here.Date < min_->Date) min_ = here;
  recent_.push_back(std::move(here));
  if (recent_.size() > kRecent) recent_.pop_front();
}

void dateFormRule::finish(std::vector<finding>& out) {
  for (offender& o : offenders_) {
    for (const std::optional<dated>& other : {max_, min_}) {
      if (other) compare(o, *other);
    }
    for (const offender& other : offenders_) compare(o, other.Self);
    std::string how = "byte order need not follow time";
    if (o.Beats) {
      how = format("compared as bytes it beats %q (%s), a later date", o.Beats->Date,
                   o.Beats->Pointer);
    } else if (o.LosesTo) {
      how = format("compared as bytes it loses to %q (%s), an earlier date", o.LosesTo->Date,
                   o.LosesTo->Pointer);
    }
    out.push_back({ruleId::dateForm, o.Self.Pointer, o.Self.At,
                   format("date %q is not in the form YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ: %s",
                          o.Self.Date, how)});
  }
  offenders_.clear();
}

}  // namespace kyp::index
