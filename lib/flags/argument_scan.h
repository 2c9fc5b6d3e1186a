#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace kyp::flags {

// What an option takes: a text, a count (a decimal number, 0 or more), or
// nothing, as a switch that is on when named and may be written -name=false.
enum class kind { text, count, toggle };

// What becomes of the words that are not options.
enum class operands {
  ignored,   // the first ends the scan; it and every word after it are left alone
  refused,   // the first ends the scan and is refused
  anywhere,  // they may stand before, between and after options, and are kept
};

// Why a command line was refused, with the pieces that a message names.
struct refusal {
  enum reason { badSyntax, undefined, needsValue, badValue, outOfRange, stray } Reason = badSyntax;
  std::string_view Arg;    // the argument as written, or the stray word
  std::string_view Name;   // the option's name: no dashes, no "=value"
  std::string_view Value;  // badValue, outOfRange: the value refused
  kind Kind = kind::text;  // badValue, outOfRange: what the option takes
  int64_t Low = 0;         // outOfRange: the least value taken
  int64_t High = 0;        // outOfRange: the greatest
};

// What became of a value given to an option.
struct stored {
  enum { taken, malformed, outOfRange } Kind = taken;
  int64_t Low = 0;  // outOfRange: the bounds the value missed, both taken
  int64_t High = 0;
};

struct scanOutcome {
  enum { proceed, help, refused } Kind = proceed;
  refusal Refusal;                         // when refused
  std::vector<std::string_view> Operands;  // with operands::anywhere, in order
};

// An option as the scan knows it.
struct flagShape {
  std::string_view Name;
  kind Kind;
};

// Stores the value of the option shapes[index], or says why it can't.
// A switch named without "=" comes with the value "true".
using storeValue = std::function<stored(size_t index, std::string_view value)>;

// Scans the arguments after the program's name, storing each option's value
// as it comes. An option is "-name" or "--name", its value after "=" or, but
// for a switch, in the next argument whatever that holds. "--" ends the
// options and is dropped; "-" and every word not beginning with "-" is an
// operand. The names "h" and "help", where no option has them, ask for help.
// The first fault ends the scan.
scanOutcome scanArguments(std::span<const std::string_view> args, std::span<const flagShape> shapes,
                          operands mode, const storeValue& store);

}  // namespace kyp::flags
