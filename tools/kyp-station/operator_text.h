#pragma once

#include <string>

#include "station_event.h"

namespace kyp {

// A device's failure as the bench operator reads it: what happened and what
// to do, such as "unplugged during firmware at 40%: plug it in again to
// retry", drawn from the failed event's error, kind and percent. Errors it
// doesn't know are given as they are. Not escaped.
std::string operatorText(const stationEvent& failed);

}  // namespace kyp
