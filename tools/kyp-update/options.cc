#include "options.h"

#include <vector>

#include "base/format.h"
#include "build_config.h"

namespace kyp {
namespace {

struct flag {
  std::string_view name;
  std::string_view usage;
  std::string options::*field;
};

// In byte order of the names, as the usage listing shows them.
constexpr flag kFlags[] = {
    {"file", "send a local bundle instead of downloading", &options::file},
    {"port", "serial port (default: auto-detect)", &options::port},
    {"url", "update server", &options::url},
};

const flag* lookup(std::string_view name) {
  for (const flag& f : kFlags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

bool endsScan(std::string_view arg) {
  return arg.size() < 2 || arg[0] != '-' || arg == "--";
}

// A bad command line: its message, then the usage listing.
commandLine bad(std::string_view program, const std::string& message) {
  return {.Opts = {}, .ExitStatus = 2, .ErrText = message + "\n" + usageListing(program)};
}

options defaultOptions() {
  return options{.port = "", .file = "", .url = kDefaultBaseUrl};
}

commandLine parseArguments(std::string_view program, const std::vector<std::string_view>& args) {
  commandLine line{.Opts = defaultOptions(), .ExitStatus = -1, .ErrText = ""};
  for (size_t i = 0; i < args.size() && !endsScan(args[i]); ++i) {
    std::string_view rest = args[i].substr(args[i][1] == '-' ? 2 : 1);
    if (rest.empty() || rest[0] == '-' || rest[0] == '=') {
      return bad(program, format("bad flag syntax: %s", args[i]));
    }
    const size_t eq = rest.find('=');
    const std::string_view name = rest.substr(0, eq);
    const flag* f = lookup(name);
    if (!f && (name == "help" || name == "h")) {
      return {.Opts = {}, .ExitStatus = 0, .ErrText = usageListing(program)};
    }
    if (!f) return bad(program, format("flag provided but not defined: -%s", name));
    if (eq != std::string_view::npos) {
      line.Opts.*f->field = rest.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      line.Opts.*f->field = args[++i];
    } else {
      return bad(program, format("flag needs an argument: -%s", name));
    }
  }
  return line;
}

}  // namespace

commandLine parseCommandLine(int argc, const char* const* argv) {
  const std::string_view program = argc > 0 && argv[0] ? argv[0] : "kyp-update";
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return parseArguments(program, args);
}

std::string usageListing(std::string_view program) {
  const options defaults = defaultOptions();
  std::string text = format("Usage of %s:\n", program);
  for (const flag& f : kFlags) {
    text += format("  -%s string\n    \t%s", f.name, f.usage);
    const std::string& value = defaults.*f.field;
    if (!value.empty()) text += format(" (default %q)", value);
    text += "\n";
  }
  return text;
}

}  // namespace kyp
