#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flags/flag_set.h"

namespace kyp::index {

// What the command line asks for.
struct indexOptions {
  enum { make, check, keygen, sign } Command = check;
  std::string Dir;           // make: the folder of bundles
  std::string File;          // check: the index; "-" for standard input
  std::string Root;          // check -root: the folder whose releases/ holds the files
  std::string Url;           // check -url: the update server's base address
  std::string Key;           // check -key: the public key file; sign -key: the secret key file
  std::string KeyName;       // keygen: NAME of NAME.pub and NAME.key
  int64_t SignVersion = 0;   // sign -version: 0 for the time of signing
  int64_t ExpiresDays = 90;  // sign -expires
  bool Json = false;         // check -json: one JSON object in place of the lines
  bool Strict = false;       // check -strict: a warning fails as an error does
  bool Version = false;      // -version: print the version and nothing else
};

// The outcome of parsing: go on, show the usage listing or the version
// (status 0, on standard output), or a bad command line whose message precedes the listing
// on standard error (status 2).
using indexCommandLine = flags::commandLine<indexOptions>;

// Parses the arguments after the program's name: the command first, then
// options and operands in any order ("--" ends the options, "-" is an
// operand); options take one or two dashes and their value after "=" or as
// the next argument, and a switch may be written -json=false. -version, in
// the command's place or among its options, gives "kyp-index <version>".
indexCommandLine parseIndexArguments(const std::vector<std::string_view>& args);

// The usage listing.
std::string indexUsage();

}  // namespace kyp::index
