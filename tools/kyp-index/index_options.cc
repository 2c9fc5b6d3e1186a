#include "index_options.h"

#include "base/format.h"

namespace kyp::index {
namespace {

struct flag {
  std::string_view name;
  std::string_view value;  // the value's name in the listing; "" for a switch
  std::string_view usage;
  void (*apply)(indexOptions&, std::string_view);
};

// clang-format off
constexpr flag kFlags[] = {
    {"json", "", "print one JSON object: the picks, the findings and their counts",
     [](indexOptions& o, std::string_view) { o.Json = true; }},
    {"root", "DIR", "also check each listed file against DIR/releases/ (presence, size, sha256)",
     [](indexOptions& o, std::string_view v) { o.Root = v; }},
    {"strict", "", "fail on warnings too",
     [](indexOptions& o, std::string_view) { o.Strict = true; }},
    {"url", "BASE", "fetch each listed file from BASE/releases/ (status, size, sha256);\n"
                    "              without FILE, read BASE/releases/releases.json",
     [](indexOptions& o, std::string_view v) { o.Url = v; }},
};
// clang-format on

const flag* lookup(std::string_view name) {
  for (const flag& f : kFlags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

indexCommandLine bad(const std::string& message) {
  indexCommandLine line;
  line.ExitStatus = 2;
  line.ErrText = format("kyp-index: %s\n%s", message, indexUsage());
  return line;
}

indexCommandLine help() {
  indexCommandLine line;
  line.ExitStatus = 0;
  line.OutText = indexUsage();
  return line;
}

bool isHelp(std::string_view arg) {
  return arg == "-h" || arg == "-help" || arg == "--h" || arg == "--help";
}

// The operands' count and meaning for the command chosen.
indexCommandLine settle(indexCommandLine line, const std::vector<std::string_view>& operands) {
  indexOptions& o = line.Opts;
  if (o.Command == indexOptions::make) {
    if (operands.size() != 1) return bad("make takes one folder: kyp-index make DIR");
    if (o.Json || o.Strict || !o.Root.empty() || !o.Url.empty())
      return bad("make takes no options");
    o.Dir = operands[0];
    return line;
  }
  if (operands.size() > 1) return bad(format("check takes one FILE, not %q", operands[1]));
  if (!o.Root.empty() && !o.Url.empty()) return bad("-root and -url exclude each other");
  if (!operands.empty()) o.File = operands[0];
  if (o.File.empty() && o.Url.empty()) o.File = "releases.json";
  return line;
}

}  // namespace

indexCommandLine parseIndexArguments(const std::vector<std::string_view>& args) {
  if (args.empty()) return bad("no command given");
  if (isHelp(args[0])) return help();
  indexCommandLine line;
  if (args[0] == "make") {
    line.Opts.Command = indexOptions::make;
  } else if (args[0] != "check") {
    return bad(format("unknown command %q", args[0]));
  }
  std::vector<std::string_view> operands;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (isHelp(arg)) return help();
    const std::string_view rest = arg.substr(arg[1] == '-' ? 2 : 1);
    const size_t eq = rest.find('=');
    const std::string_view name = rest.substr(0, eq);
    const flag* f = lookup(name);
    if (!f) return bad(format("unknown option %q", arg));
    std::string_view value;
    if (f->value.empty()) {
      if (eq != std::string_view::npos) return bad(format("-%s takes no value", name));
    } else if (eq != std::string_view::npos) {
      value = rest.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return bad(format("-%s needs a value", name));
    }
    if (!f->value.empty() && value.empty()) return bad(format("-%s needs a value", name));
    f->apply(line.Opts, value);
  }
  return settle(std::move(line), operands);
}

std::string indexUsage() {
  std::string text =
      "Usage: kyp-index make DIR\n"
      "       kyp-index check [-root DIR | -url BASE] [-json] [-strict] [FILE]\n"
      "make writes a releases.json for the bundles in DIR to standard output.\n"
      "check reads FILE (default releases.json; - for standard input) and shows what an\n"
      "updater picks from it, then each finding.\n";
  for (const flag& f : kFlags) {
    std::string head = format("  -%s", f.name);
    if (!f.value.empty()) head += format(" %s", f.value);
    head.resize(std::max<size_t>(head.size() + 1, 14), ' ');
    text += format("%s%s\n", head, f.usage);
  }
  return text;
}

}  // namespace kyp::index
