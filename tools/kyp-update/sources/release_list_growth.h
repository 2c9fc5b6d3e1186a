#pragma once

#include <vector>

#include "sources/releases.h"

namespace kyp {

// Doubles the capacity of a full list, as push_back would, with two things
// done for the lists of a million releases that an index may hold: the new
// storage is put on huge pages before it is first touched, and blocks of
// 1 MiB or more are kept out of the heap for the whole process (malloc's
// threshold for mapping a block of its own is fixed there, where it would
// otherwise climb to 32 MiB as big blocks are freed). Without the first, a
// third of a big read goes to page faults; without the second, the outgrown
// storage stays resident as free heap, and the strings of later releases are
// carved out of it more slowly than from the heap's end.
void growReleaseList(std::vector<release>& list);

}  // namespace kyp
