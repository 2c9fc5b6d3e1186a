#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kyp {

// The command line's three text options.
struct options {
  std::string port;  // -port: "" lets findPort choose
  std::string file;  // -file: "" runs the update run
  std::string url;   // -url: the update server's base URL
};

// The outcome of parsing: go on, show the usage listing (status 0), or a bad
// command line whose message precedes the listing (status 2).
struct parseOutcome {
  enum { proceed, help, bad } kind = proceed;
  std::string message;
};

// The options with their built-in defaults.
options defaultOptions();

// Parses the arguments that follow the program's name into opts: options up to
// the first argument that is not one ("-", "--" and anything not beginning
// with "-" stop the scan; "--" is dropped), one or two leading dashes, values
// after "=" or in the next argument, a later value replacing an earlier one.
parseOutcome parseArguments(const std::vector<std::string_view>& args, options& opts);

// The seven-line usage listing for the program's name as it was invoked.
std::string usageListing(std::string_view program);

// What argv comes to: the options to run with, or the text for standard error
// and the status to end with (0 after a help request, 2 for a bad command line).
struct commandLine {
  options Opts;
  int ExitStatus = -1;  // -1: go on with Opts
  std::string ErrText;  // the message line, if any, then the usage listing
};
commandLine readCommandLine(int argc, const char* const* argv);

// Parses argv; ends the process after the usage listing on a help request
// (status 0) or a bad command line (status 2), having printed nothing else.
options parseCommandLine(int argc, const char* const* argv);

}  // namespace kyp
