// Writes kyp-index's man page from its template, the list of rules made from
// the rules table: kyp-index-man <template> <page>.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "rules.h"

namespace {

// A text as the body of a man page line: backslashes escaped.
std::string roff(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == '\\' ? std::string("\\e") : std::string(1, c);
  return out;
}

std::string severityName(kyp::index::severity s) {
  return s == kyp::index::severity::error ? "error" : "warning";
}

std::string rulesList() {
  std::string out;
  for (const kyp::index::rule& r : kyp::index::kRules) {
    std::string weight = severityName(r.Severity);
    if (r.WithKey != r.Severity) weight += ", " + severityName(r.WithKey) + " with Fl key";
    out += ".It Sy " + std::string(r.Name) + " Pq " + weight + "\n" + roff(r.Summary) + ".\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kyp-index-man <template> <page>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  const size_t at = page.find("@RULES@\n");
  if (!in || at == std::string::npos) {
    std::fprintf(stderr, "kyp-index-man: no @RULES@ line in %s\n", argv[1]);
    return 1;
  }
  page.replace(at, 8, rulesList());
  std::ofstream out(argv[2]);
  out << page;
  return out ? 0 : 1;
}
