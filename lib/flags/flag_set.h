#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "flags/argument_scan.h"
#include "flags/flag.h"
#include "flags/go_flag_message.h"

namespace kyp::flags {

// A program's command line: its options in the order the listing shows
// them, and its own words for a refusal and for the listing.
template <class Options>
struct flagSet {
  std::span<const flag<Options>> Flags;
  operands Operands = operands::ignored;
  std::string (*Message)(const refusal&) = goFlagMessage;  // one line, without its end
  std::string (*Usage)(std::string_view program) = nullptr;
  bool HelpOnStandardOutput = false;  // else the listing asked for goes to standard error
};

// What argv comes to: the options to run with, or the texts for the two
// standard streams and the status to end with (0 after a help request, 2 for
// a bad command line). Parsing prints nothing and never ends the process.
template <class Options>
struct commandLine {
  Options Opts{};
  std::vector<std::string_view> Operands;  // with operands::anywhere
  std::vector<std::string_view> Given;     // the names of the options set, as written
  int ExitStatus = -1;                     // -1: go on with Opts
  std::string ErrText;                     // a message line, then the usage listing
  std::string OutText;                     // the usage listing asked for
};

// A line that ends the process with status 2 after message and the listing.
template <class Options>
commandLine<Options> refusedLine(const flagSet<Options>& set, std::string_view program,
                                 const std::string& message) {
  commandLine<Options> line;
  line.ExitStatus = 2;
  line.ErrText = message + "\n" + set.Usage(program);
  return line;
}

template <class Options>
commandLine<Options> helpLine(const flagSet<Options>& set, std::string_view program) {
  commandLine<Options> line;
  line.ExitStatus = 0;
  (set.HelpOnStandardOutput ? line.OutText : line.ErrText) = set.Usage(program);
  return line;
}

// A line that ends the process with status 0 after "<program> <version>" on
// standard output.
template <class Options>
commandLine<Options> versionLine(std::string_view program, std::string_view version) {
  commandLine<Options> line;
  line.ExitStatus = 0;
  line.OutText = std::string(program) + " " + std::string(version) + "\n";
  return line;
}

// Parses the arguments after the program's name (see scanArguments) into
// the options that start as given.
template <class Options>
commandLine<Options> parseFlags(const flagSet<Options>& set, Options start,
                                std::string_view program, std::span<const std::string_view> args) {
  commandLine<Options> line;
  line.Opts = std::move(start);
  std::vector<flagShape> shapes;
  for (const flag<Options>& f : set.Flags) shapes.push_back({f.Name, f.valueKind()});
  scanOutcome scan = scanArguments(args, shapes, set.Operands, [&](size_t i, std::string_view v) {
    const stored taken = set.Flags[i].store(line.Opts, v);
    if (taken.Kind == stored::taken) line.Given.push_back(set.Flags[i].Name);
    return taken;
  });
  if (scan.Kind == scanOutcome::help) return helpLine(set, program);
  if (scan.Kind == scanOutcome::refused) {
    return refusedLine(set, program, set.Message(scan.Refusal));
  }
  line.Operands = std::move(scan.Operands);
  return line;
}

// The same over a process's argument vector; fallback names the program in
// the listing where argv has no name.
template <class Options>
commandLine<Options> parseFlags(const flagSet<Options>& set, Options start, int argc,
                                const char* const* argv, std::string_view fallback) {
  const std::string_view program = argc > 0 && argv[0] ? argv[0] : fallback;
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parseFlags(set, std::move(start), program, args);
}

}  // namespace kyp::flags
