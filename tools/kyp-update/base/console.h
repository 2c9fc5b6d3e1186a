#pragma once

#include <string_view>

#include "base/format.h"

namespace kyp {

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, so that
// no file the process opens later takes the place of a standard stream and
// receives what is meant for the console. Call first of all; where /dev/null
// can't be had the process ends through fatal.
void openClosedStandardStreams();

// Both console streams are written straight through with write(2): nothing is
// buffered, and the outcome of a write is not looked at. Call once at start so
// that a closed reader of either stream can't end the process (SIGPIPE).
void ignoreBrokenPipes();

void writeOut(std::string_view text);
void writeErr(std::string_view text);

template <class... Args>
void printOut(formatString<std::type_identity_t<Args>...> fmt, const Args&... args) {
  writeOut(format(fmt, args...));
}

template <class... Args>
void printErr(formatString<std::type_identity_t<Args>...> fmt, const Args&... args) {
  writeErr(format(fmt, args...));
}

// Writes "error: ", the message and a line end on standard error and ends the
// process with status 1 at once; nothing arranged for a normal end runs.
[[noreturn]] void fatal(std::string_view message);

template <class... Args>
[[noreturn]] void fatalf(formatString<std::type_identity_t<Args>...> fmt, const Args&... args) {
  fatal(format(fmt, args...));
}

}  // namespace kyp
