#pragma once

namespace kyp::bench {

// The updater's reader on the index file at path, read in pieces of 64 KiB as
// a body arrives: the exit status of a benchmark's "read" step, 0 where the
// reader kept the newest release of each list, 1 (with a line on standard
// error where it failed) otherwise.
int readIndexFile(const char* path);

}  // namespace kyp::bench
