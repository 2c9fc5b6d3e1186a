/*
 * Walks the arguments once, left to right, and hands each option's value to the caller's store as
 * soon as it is read. scanArguments builds a scanner and picks one of its two loops by mode; both
 * call option(), which moves the shared index next_ past what it takes. Values stored before a
 * fault or a help request stay stored. The views in the outcome point into the caller's arguments,
 * which must outlive it.
 */
#include "flags/argument_scan.h"

#include <optional>

namespace kyp::flags {
namespace {

// True for "", "-" and "x". "--" is not an operand here, so both loops test for it themselves.
// False promises option() at least two characters, which its read of arg[1] needs.
bool isOperand(std::string_view arg) {
  return arg.size() < 2 || arg[0] != '-';
}

scanOutcome refuse(refusal::reason reason, std::string_view arg, std::string_view name = {},
                   std::string_view value = {}, kind valueKind = kind::text,
                   const stored& why = {}) {
  scanOutcome out;
  out.Kind = scanOutcome::refused;
  out.Refusal = {.Reason = reason,
                 .Arg = arg,
                 .Name = name,
                 .Value = value,
                 .Kind = valueKind,
                 .Low = why.Low,
                 .High = why.High};
  return out;
}

scanOutcome helpAsked() {
  scanOutcome out;
  out.Kind = scanOutcome::help;
  return out;
}

class scanner {
 public:
  scanner(std::span<const std::string_view> args, std::span<const flagShape> shapes,
          const storeValue& store)
      : args_(args), shapes_(shapes), store_(store) {}

  // Options up to the first operand or "--".
  scanOutcome leading(operands mode) {
    while (next_ < args_.size() && !isOperand(args_[next_])) {
      if (args_[next_] == "--") {
        ++next_;
        break;
      }
      if (scanOutcome out = option(); out.Kind != scanOutcome::proceed) return out;
    }
    // A "--" has been passed by now, so "-- -on" reports -on as the stray word.
    if (mode == operands::refused && next_ < args_.size()) {
      return refuse(refusal::stray, args_[next_]);
    }
    return {};
  }

  // Options and operands mixed, up to "--", after which all are operands.
  scanOutcome interspersed() {
    scanOutcome out;
    while (next_ < args_.size() && args_[next_] != "--") {
      if (isOperand(args_[next_])) {
        out.Operands.push_back(args_[next_++]);
      } else if (scanOutcome taken = option(); taken.Kind != scanOutcome::proceed) {
        return taken;
      }
    }
    // Skips the "--" that stopped the loop; if the arguments ran out instead, the insert below
    // adds nothing.
    if (next_ < args_.size()) ++next_;
    out.Operands.insert(out.Operands.end(), args_.begin() + next_, args_.end());
    return out;
  }

 private:
  // Takes the option at next_ and the argument after it where that is its
  // value; proceed where the scan goes on.
  scanOutcome option() {
    const std::string_view arg = args_[next_++];
    const std::string_view rest = arg.substr(arg[1] == '-' ? 2 : 1);
    if (rest.empty() || rest[0] == '-' || rest[0] == '=') {
      return refuse(refusal::badSyntax, arg);
    }
    // Only the first "=" splits: -text=a=b gives the name text and the value a=b.
    const size_t eq = rest.find('=');
    const std::string_view name = rest.substr(0, eq);
    const std::optional<size_t> index = find(name);
    if (!index && (name == "h" || name == "help")) return helpAsked();
    if (!index) return refuse(refusal::undefined, arg, name);
    const kind k = shapes_[*index].Kind;
    std::string_view value;
    if (eq != std::string_view::npos) {
      value = rest.substr(eq + 1);
    } else if (k == kind::toggle) {
      value = "true";
    } else if (next_ < args_.size()) {
      // Taken whatever its form, so in "-text --" the "--" becomes the value and neither loop sees
      // it as the end of the options.
      value = args_[next_++];
    } else {
      return refuse(refusal::needsValue, arg, name);
    }
    const stored taken = store_(*index, value);
    if (taken.Kind == stored::malformed) return refuse(refusal::badValue, arg, name, value, k);
    if (taken.Kind == stored::outOfRange) {
      return refuse(refusal::outOfRange, arg, name, value, k, taken);
    }
    return {};
  }

  std::optional<size_t> find(std::string_view name) const {
    for (size_t i = 0; i < shapes_.size(); ++i) {
      if (shapes_[i].Name == name) return i;
    }
    return std::nullopt;
  }

  std::span<const std::string_view> args_;
  std::span<const flagShape> shapes_;
  const storeValue& store_;
  size_t next_ = 0;
};

}  // namespace

scanOutcome scanArguments(std::span<const std::string_view> args, std::span<const flagShape> shapes,
                          operands mode, const storeValue& store) {
  scanner scan(args, shapes, store);
  return mode == operands::anywhere ? scan.interspersed() : scan.leading(mode);
}

}  // namespace kyp::flags
