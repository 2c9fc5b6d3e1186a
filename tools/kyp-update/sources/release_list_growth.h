#pragma once

#include <vector>

#include "sources/releases.h"

namespace kyp {

// Doubles the capacity of a full list, as push_back would, with two things
// done for the lists of a million releases that an index may hold: the new
// storage is put on huge pages before it is first touched, and the old one is
// handed back to the system as soon as it is freed. Without them a third of a
// big read goes to page faults, and the freed storage stays resident as free
// heap that the strings of later releases only partly take up again.
void growReleaseList(std::vector<release>& list);

}  // namespace kyp
