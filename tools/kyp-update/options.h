#pragma once

#include <string>
#include <string_view>

#include "flags/flag_set.h"

namespace kyp {

// The command line's three text options.
struct options {
  std::string port;  // -port: "" lets findPort choose
  std::string file;  // -file: "" runs the update run
  std::string url;   // -url: the update server's base URL
};

// What argv comes to: the options to run with, or the text for standard error
// and the status to end with (0 after a help request, 2 for a bad command line).
using commandLine = flags::commandLine<options>;

// Parses argv (argv[0] is the program's name, as the usage listing shows it):
// options up to the first argument that is not one ("-", "--" and anything
// not beginning with "-" stop the scan; "--" is dropped), one or two leading
// dashes, values after "=" or in the next argument, a later value replacing
// an earlier one, the built-in defaults for what is not given. The words
// after the options are ignored. Prints nothing and never ends the process;
// that is up to the caller.
commandLine parseCommandLine(int argc, const char* const* argv);

// The seven-line usage listing for the program's name as it was invoked.
std::string usageListing(std::string_view program);

}  // namespace kyp
