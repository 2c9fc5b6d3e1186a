#include "sim_options.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "base/console.h"

namespace kyp::sim {
namespace {

bool toCount(const std::string& text, int64_t& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= 0;
}

struct flag {
  std::string_view name;
  std::string_view value;  // the value's name in the listing; "" for a switch
  std::string_view usage;
  bool (*apply)(simOptions&, const std::string&);
};

// clang-format off
constexpr flag kFlags[] = {
    {"link", "PATH", "also make PATH a symbolic link to the device side (removed on exit)",
     [](simOptions& o, const std::string& v) { o.Link = v; return !v.empty(); }},
    {"log", "FILE", "log each event as a line: monotonic seconds, event, detail",
     [](simOptions& o, const std::string& v) { o.Log = v; return !v.empty(); }},
    {"save", "DIR", "save the bundle of upload N as DIR/bundle-N.bin (N from 1)",
     [](simOptions& o, const std::string& v) { o.SaveDir = v; return !v.empty(); }},
    {"baud", "N", "pace the link at N baud, 10 bit times a byte (default: full speed)",
     [](simOptions& o, const std::string& v) { return toCount(v, o.Baud); }},
    {"delay", "MS", "wait MS milliseconds before each answer",
     [](simOptions& o, const std::string& v) {
       int64_t ms = 0;
       if (!toCount(v, ms)) return false;
       o.Delay = std::chrono::milliseconds(ms);
       return true;
     }},
    {"banner", "N", "send N start-up lines at power-on and after each restart",
     [](simOptions& o, const std::string& v) { return toCount(v, o.Banner); }},
    {"crlf", "", "end lines with CR LF",
     [](simOptions& o, const std::string&) { return o.Crlf = true; }},
    {"blanks", "", "put white space around lines and a blank line before each answer",
     [](simOptions& o, const std::string&) { return o.Blanks = true; }},
    {"reject", "K", "answer the first K headers with #KYPERR",
     [](simOptions& o, const std::string& v) { return toCount(v, o.Reject); }},
    {"reject-bundle", "", "answer #KYPERR in place of #KYPOK at acceptance",
     [](simOptions& o, const std::string&) { return o.RejectBundle = true; }},
    {"message", "TEXT", "the #KYPERR message (default \"flash full\")",
     [](simOptions& o, const std::string& v) { o.Message = v; return true; }},
    {"note", "TEXT", "the #KYPOK note (default: \"<size> bytes\")",
     [](simOptions& o, const std::string& v) { o.Note = v; return true; }},
    {"chatty", "", "send a status line every second and never get ready",
     [](simOptions& o, const std::string&) { return o.Chatty = true; }},
    {"silent", "", "answer nothing at all",
     [](simOptions& o, const std::string&) { return o.Silent = true; }},
    {"endless", "MS", "answer each header with a line that runs on for MS milliseconds before "
                      "its line end (MS=forever: never ends), and never get ready",
     [](simOptions& o, const std::string& v) {
       if (v == "forever") {
         o.Endless = kForever;
         return true;
       }
       int64_t ms = 0;
       if (!toCount(v, ms) || ms == 0) return false;
       o.Endless = std::chrono::milliseconds(ms);
       return true;
     }},
    {"unplug", "WHEN", "close the device side at the first header (WHEN=header), at header N "
                       "(header:N, those before it unanswered), after WHEN data bytes, or after "
                       "the last data byte instead of the answer (accept)",
     [](simOptions& o, const std::string& v) {
       if (v == "header") return (o.UnplugAtHeader = 1) > 0;
       if (v.starts_with("header:")) {
         return toCount(v.substr(7), o.UnplugAtHeader) && o.UnplugAtHeader > 0;
       }
       if (v == "accept") return o.UnplugAtAcceptance = true;
       return toCount(v, o.UnplugAfter);
     }},
    {"tree", "DIR", "make links DIR/serial/by-path/SLOT and DIR/serial/by-id/ID to the device side",
     [](simOptions& o, const std::string& v) { o.Tree = v; return !v.empty(); }},
    {"slot", "NAME", "the by-path link's name under -tree (default \"usb-0:1\")",
     [](simOptions& o, const std::string& v) { o.Slot = v; return !v.empty(); }},
    {"id", "NAME", "the by-id link's name under -tree (default: none)",
     [](simOptions& o, const std::string& v) { o.Id = v; return true; }},
    {"come-back", "MS", "after each accepted bundle go away and come back as a new node, its "
                        "links re-pointed, MS milliseconds later",
     [](simOptions& o, const std::string& v) {
       int64_t ms = 0;
       if (!toCount(v, ms)) return false;
       o.ComeBack = std::chrono::milliseconds(ms);
       return true;
     }},
    {"come-back-as", "ID", "come back with this by-id name instead",
     [](simOptions& o, const std::string& v) { o.ComeBackAs = v; return true; }},
};
// clang-format on

std::string usage() {
  std::string text =
      "Usage: kyp-sim [options]\n"
      "Simulates a KYP on a fresh pseudo-terminal and prints the path of its device side.\n";
  for (const flag& f : kFlags) {
    std::string head = format("  -%s", f.name);
    if (!f.value.empty()) head += format(" %s", f.value);
    head.resize(std::max<size_t>(head.size() + 1, 20), ' ');
    text += format("%s%s\n", head, f.usage);
  }
  return text;
}

[[noreturn]] void badCommandLine(const std::string& message) {
  writeErr(format("kyp-sim: %s\n%s", message, usage()));
  std::exit(2);
}

const flag* lookup(std::string_view name) {
  for (const flag& f : kFlags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace

simOptions parseSimOptions(const std::vector<std::string>& args) {
  simOptions opts;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view name = args[i];
    if (name.starts_with("--")) name.remove_prefix(1);
    if (!name.starts_with("-")) badCommandLine(format("unexpected argument %q", args[i]));
    name.remove_prefix(1);
    if (name == "h" || name == "help") {
      writeOut(usage());
      std::exit(0);
    }
    const flag* f = lookup(name);
    if (!f) badCommandLine(format("unknown option %q", args[i]));
    std::string value;
    if (!f->value.empty()) {
      if (i + 1 == args.size()) badCommandLine(format("option -%s needs a value", name));
      value = args[++i];
    }
    if (!f->apply(opts, value)) badCommandLine(format("bad value %q for -%s", value, name));
  }
  return opts;
}

}  // namespace kyp::sim
