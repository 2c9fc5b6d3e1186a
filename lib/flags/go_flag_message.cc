/*
 * Words a refusal as one line, chosen by its reason and built from the fields that the scan fills
 * for that reason.
 */
#include "flags/go_flag_message.h"

#include "base/format.h"

namespace kyp::flags {

std::string goFlagMessage(const refusal& why) {
  switch (why.Reason) {
    case refusal::badSyntax:
      return format("bad flag syntax: %s", why.Arg);
    case refusal::undefined:
      return format("flag provided but not defined: -%s", why.Name);
    case refusal::needsValue:
      return format("flag needs an argument: -%s", why.Name);
    case refusal::badValue:
      // Both kinds of bad value name the value and the option; a switch only gets a different
      // wording.
      if (why.Kind == kind::toggle) {
        return format("invalid boolean value %q for -%s: parse error", why.Value, why.Name);
      }
      return format("invalid value %q for flag -%s: parse error", why.Value, why.Name);
    case refusal::outOfRange:
      return format("invalid value %q for flag -%s: out of range (%d to %d)", why.Value, why.Name,
                    why.Low, why.High);
    case refusal::stray:
      return format("unexpected argument: %s", why.Arg);
  }
  // Each reason returns above, so this is reached only if Reason holds no named value.
  return "";
}

}  // namespace kyp::flags
