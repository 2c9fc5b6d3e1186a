#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "flags/flag_set.h"

namespace kyp::sim {

// An -endless line that never ends.
inline constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();

// How the simulated device behaves, from its command line.
struct simOptions {
  std::string Link;                    // also a symbolic link to the device side here; "" for none
  std::string Log;                     // the event log; "" for none
  std::string SaveDir;                 // each bundle received is saved here; "" keeps none
  int64_t Baud = 0;                    // paces the link, 10 bit times a byte; 0 runs at full speed
  std::chrono::milliseconds Delay{0};  // before each answer to the host
  int64_t Banner = 0;                  // start-up lines at power-on and after each restart
  bool Crlf = false;                   // lines end with CR LF
  bool Blanks = false;                 // white space around lines, a blank line before each answer
  int64_t Reject = 0;                  // the first headers answered with #KYPERR
  bool RejectBundle = false;           // #KYPERR in place of #KYPOK at acceptance
  std::string Message = "flash full";  // the #KYPERR message
  std::string Note;                    // the #KYPOK note; "" gives "<size> bytes"
  bool Chatty = false;                 // a status line every second, never ready
  bool Silent = false;                 // never answers
  int64_t UnplugAtHeader = 0;          // its side closes when header N arrives, the ones
                                       // before it unanswered; 0 never
  int64_t UnplugAfter = -1;            // its side closes after this many data bytes; -1 never
  bool UnplugAtAcceptance = false;     // its side closes after the last data byte, unanswered
  // Each header answered with a line that runs on without a line end for this
  // long and only then ends (kForever: never); zero answers as usual.
  std::chrono::milliseconds Endless{0};
  std::string Tree;                        // links in Tree/serial/by-path and by-id; "" for none
  std::string Slot = "usb-0:1";            // the by-path link's name
  std::string Id;                          // the by-id link's name; "" for none
  std::chrono::milliseconds ComeBack{-1};  // after each acceptance: gone, back as a new node
                                           // this much later; negative stays
  std::string ComeBackAs;                  // the by-id name it comes back with; "" keeps Id
  bool Version = false;                    // -version: print the version and nothing else
};

// What the command line comes to: the options, or the texts for the two
// streams and the status to end with (0 after the usage listing or the
// version asked for, on standard output; 2 after a message and the listing on
// standard error).
using simCommandLine = flags::commandLine<simOptions>;

// Parses the arguments after the program's name: options with one or two
// dashes, values after "=" or in the next argument; a word that is not an
// option is refused, and so is a -save that names no directory. -version
// gives "kyp-sim <version>".
simCommandLine parseSimOptions(std::span<const std::string_view> args);

}  // namespace kyp::sim
