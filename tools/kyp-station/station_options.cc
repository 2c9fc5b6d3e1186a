#include "station_options.h"

#include <charconv>
#include <cstdlib>

#include "base/console.h"
#include "base/format.h"
#include "build_config.h"

namespace kyp {
namespace {

enum class valueKind { text, count, flag };

struct option {
  std::string_view Name;
  valueKind Kind;
  std::string_view Usage;
  std::string stationOptions::*Text = nullptr;
  int64_t stationOptions::*Count = nullptr;
  bool stationOptions::*Flag = nullptr;
};

// In byte order of the names, as the usage listing shows them.
const option kOptions[] = {
    {"again", valueKind::flag, "update a device again when it is plugged in again", nullptr,
     nullptr, &stationOptions::Again},
    {"dev", valueKind::text, "device directory with serial/by-path and serial/by-id",
     &stationOptions::Dev},
    {"dir", valueKind::text, "look for local bundles here (default: next to the station)",
     &stationOptions::Dir},
    {"jobs", valueKind::count, "devices updated at once (default: no limit)", nullptr,
     &stationOptions::Jobs},
    {"json", valueKind::flag, "print events as JSON lines", nullptr, nullptr,
     &stationOptions::Json},
    {"log", valueKind::text, "write one log file per device update into this directory",
     &stationOptions::Log},
    {"once", valueKind::flag, "end when no device is left to update", nullptr, nullptr,
     &stationOptions::Once},
    {"url", valueKind::text, "update server", &stationOptions::Url},
    {"wait", valueKind::count, "with -once, seconds to wait for a first device", nullptr,
     &stationOptions::Wait},
};

const option* lookup(std::string_view name) {
  for (const option& o : kOptions) {
    if (o.Name == name) return &o;
  }
  return nullptr;
}

bool endsScan(std::string_view arg) {
  return arg.size() < 2 || arg[0] != '-' || arg == "--";
}

stationParse bad(std::string message) {
  return {stationParse::bad, std::move(message)};
}

bool toCount(std::string_view text, int64_t& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return !text.empty() && ec == std::errc() && ptr == end && out >= 0;
}

bool toFlag(std::string_view text, bool& out) {
  if (text == "1" || text == "t" || text == "T" || text == "true" || text == "TRUE" ||
      text == "True") {
    return out = true;
  }
  out = false;
  return text == "0" || text == "f" || text == "F" || text == "false" || text == "FALSE" ||
         text == "False";
}

stationParse apply(const option& o, std::string_view value, stationOptions& opts) {
  switch (o.Kind) {
    case valueKind::text:
      opts.*o.Text = value;
      return {};
    case valueKind::count:
      if (toCount(value, opts.*o.Count)) return {};
      return bad(format("invalid value %q for flag -%s: parse error", value, o.Name));
    case valueKind::flag:
      if (toFlag(value, opts.*o.Flag)) return {};
      return bad(format("invalid boolean value %q for -%s: parse error", value, o.Name));
  }
  return {};
}

std::string defaultShown(const option& o, const stationOptions& defaults) {
  if (o.Kind == valueKind::text && !(defaults.*o.Text).empty()) {
    return format(" (default %q)", defaults.*o.Text);
  }
  if (o.Kind == valueKind::count && defaults.*o.Count != 0) {
    return format(" (default %d)", defaults.*o.Count);
  }
  return "";
}

}  // namespace

stationOptions defaultStationOptions() {
  stationOptions opts;
  opts.Url = kDefaultBaseUrl;
  return opts;
}

stationParse parseStationArguments(const std::vector<std::string_view>& args,
                                   stationOptions& opts) {
  for (size_t i = 0; i < args.size() && !endsScan(args[i]); ++i) {
    std::string_view rest = args[i].substr(args[i][1] == '-' ? 2 : 1);
    if (rest.empty() || rest[0] == '-' || rest[0] == '=') {
      return bad(format("bad flag syntax: %s", args[i]));
    }
    const size_t eq = rest.find('=');
    const std::string_view name = rest.substr(0, eq);
    const option* o = lookup(name);
    if (!o && (name == "help" || name == "h")) return {stationParse::help, ""};
    if (!o) return bad(format("flag provided but not defined: -%s", name));
    std::string_view value;
    if (eq != std::string_view::npos) {
      value = rest.substr(eq + 1);
    } else if (o->Kind == valueKind::flag) {
      value = "true";
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return bad(format("flag needs an argument: -%s", name));
    }
    if (stationParse outcome = apply(*o, value, opts); outcome.Kind != stationParse::proceed) {
      return outcome;
    }
  }
  return {};
}

std::string stationUsage(std::string_view program) {
  const stationOptions defaults = defaultStationOptions();
  std::string text = format("Usage of %s:\n", program);
  for (const option& o : kOptions) {
    const char* type = o.Kind == valueKind::text    ? " string"
                       : o.Kind == valueKind::count ? " int"
                                                    : "";
    text += format("  -%s%s\n    \t%s%s\n", o.Name, type, o.Usage, defaultShown(o, defaults));
  }
  return text;
}

stationOptions parseStationCommandLine(int argc, const char* const* argv) {
  const std::string_view program = argc > 0 && argv[0] ? argv[0] : "kyp-station";
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  stationOptions opts = defaultStationOptions();
  const stationParse outcome = parseStationArguments(args, opts);
  if (outcome.Kind == stationParse::proceed) return opts;
  std::string text = outcome.Kind == stationParse::bad ? outcome.Message + "\n" : "";
  writeErr(text + stationUsage(program));
  std::exit(outcome.Kind == stationParse::help ? 0 : 2);
}

}  // namespace kyp
