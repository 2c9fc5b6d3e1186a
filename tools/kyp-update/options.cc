#include "options.h"

#include <cstdlib>

#include "base/console.h"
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

parseOutcome bad(std::string message) {
  return {parseOutcome::bad, std::move(message)};
}

}  // namespace

options defaultOptions() {
  return options{.port = "", .file = "", .url = kDefaultBaseUrl};
}

parseOutcome parseArguments(const std::vector<std::string_view>& args, options& opts) {
  for (size_t i = 0; i < args.size() && !endsScan(args[i]); ++i) {
    std::string_view rest = args[i].substr(args[i][1] == '-' ? 2 : 1);
    if (rest.empty() || rest[0] == '-' || rest[0] == '=') {
      return bad(format("bad flag syntax: %s", args[i]));
    }
    const size_t eq = rest.find('=');
    const std::string_view name = rest.substr(0, eq);
    const flag* f = lookup(name);
    if (!f && (name == "help" || name == "h")) return {parseOutcome::help, ""};
    if (!f) return bad(format("flag provided but not defined: -%s", name));
    if (eq != std::string_view::npos) {
      opts.*f->field = rest.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      opts.*f->field = args[++i];
    } else {
      return bad(format("flag needs an argument: -%s", name));
    }
  }
  return {};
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

commandLine readCommandLine(int argc, const char* const* argv) {
  const std::string_view program = argc > 0 && argv[0] ? argv[0] : "kyp-update";
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  commandLine line{.Opts = defaultOptions(), .ExitStatus = -1, .ErrText = ""};
  const parseOutcome outcome = parseArguments(args, line.Opts);
  if (outcome.kind == parseOutcome::proceed) return line;
  if (outcome.kind == parseOutcome::bad) line.ErrText = outcome.message + "\n";
  line.ErrText += usageListing(program);
  line.ExitStatus = outcome.kind == parseOutcome::help ? 0 : 2;
  return line;
}

options parseCommandLine(int argc, const char* const* argv) {
  commandLine line = readCommandLine(argc, argv);
  if (line.ExitStatus < 0) return std::move(line.Opts);
  writeErr(line.ErrText);
  std::exit(line.ExitStatus);
}

}  // namespace kyp
