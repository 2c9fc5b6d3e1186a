/*
 * Turns the outcome of a check into text, JSON or an exit status, and merges further findings into
 * it. A report keeps the shown findings in one list and the hidden ones as a number for each rule;
 * countOf adds the two, so a finding that isn't printed still affects the totals and the status.
 * Severity is looked up from the rule and the report's WithKey rather than stored in a finding,
 * which keeps both outputs and the status in agreement.
 */
#include "check_report.h"

#include <algorithm>

#include "base/escape.h"
#include "base/format.h"
#include "base/json_string.h"

namespace kyp::index {
namespace {

std::string_view severityName(severity s) {
  return s == severity::error ? "error" : "warning";
}

std::string counted(int64_t n, std::string_view what) {
  return format("%d %s%s", n, what, std::string_view(n == 1 ? "" : "s"));
}

std::string pickLine(const pickShown& pick) {
  if (!pick.Published) return format("  %s: nothing published\n", pick.Kind->Display);
  return format("  %s: date %q, file %q, version %q (%s)\n", pick.Kind->Display, pick.Date,
                pick.File, pick.Version, controlEscaped(pick.Pointer));
}

std::string jsonPick(const pickShown& pick) {
  if (!pick.Published) return "null";
  return format(R"({"date": %s, "file": %s, "version": %s, "path": %s})", jsonQuoted(pick.Date),
                jsonQuoted(pick.File), jsonQuoted(pick.Version), jsonQuoted(pick.Pointer));
}

std::string jsonFinding(const checkReport& report, const finding& f) {
  const rule& r = ruleOf(f.Rule);
  return format(
      R"({"rule": %s, "severity": "%s", "path": %s, "line": %d, "column": %d, "message": %s})",
      jsonQuoted(r.Name), severityName(severityIn(report, r)), jsonQuoted(f.Pointer), f.Where.Line,
      f.Where.Column, jsonQuoted(f.Message));
}

// 999900 as "999,900".
std::string withCommas(int64_t n) {
  std::string digits = std::to_string(n);
  // Works from the right, so an inserted comma never shifts the positions still to come: "1234567"
  // becomes "1234,567", then "1,234,567". Three digits or fewer get none.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// Of each rule, the place in the findings shown of its last one.
std::array<size_t, kRuleCount> lastShown(const checkReport& report) {
  // A rule with no finding also reads 0, so an entry means something only for a rule known to
  // occur in the list.
  std::array<size_t, kRuleCount> last{};
  for (size_t i = 0; i < report.Findings.size(); ++i)
    last[static_cast<size_t>(report.Findings[i].Rule)] = i;
  return last;
}

}  // namespace

severity severityIn(const checkReport& report, const rule& r) {
  return report.WithKey ? r.WithKey : r.Severity;
}

void addFindings(checkReport& report, findingList more) {
  // The old findings go in first, so at equal offsets they stay ahead of the new ones.
  findingList all;
  for (finding& f : report.Findings) all.add(std::move(f));
  // Carries over what was hidden already: a rule with 100 shown and 5 hidden that gets 3 more
  // counts 108, of which 8 end up hidden.
  for (const rule& r : kRules) all.countMore(r.Id, report.Hidden[static_cast<size_t>(r.Id)]);
  all.add(std::move(more));
  // Must come before takeShown, which empties the list and sets its counts to zero.
  for (const rule& r : kRules) report.Hidden[static_cast<size_t>(r.Id)] = all.hidden(r.Id);
  report.Findings = all.takeShown();
}

int64_t countOf(const checkReport& report, severity s) {
  int64_t n = 0;
  for (const finding& f : report.Findings) n += severityIn(report, ruleOf(f.Rule)) == s;
  for (const rule& r : kRules) {
    n += severityIn(report, r) == s ? report.Hidden[static_cast<size_t>(r.Id)] : 0;
  }
  return n;
}

std::string textReport(const checkReport& report) {
  const std::string source = controlEscaped(report.Source);
  std::string text = format("what an updater picks from %s:\n", source);
  if (!report.ReadFailure.empty()) {
    text += format("  nothing: it stops with %q\n", report.ReadFailure);
  } else {
    for (const pickShown& pick : report.Picks) text += pickLine(pick);
  }
  const std::array<size_t, kRuleCount> last = lastShown(report);
  for (const finding& f : report.Findings) {
    const rule& r = ruleOf(f.Rule);
    text += format("%s:%d:%d: %s: %s [%s]\n", source, f.Where.Line, f.Where.Column,
                   severityName(severityIn(report, r)), f.Message, r.Name);
    const int64_t hidden = report.Hidden[static_cast<size_t>(f.Rule)];
    // Compares addresses, so f has to be a reference into report.Findings; a copy would never
    // match and the "more" line would be lost.
    if (hidden > 0 && &f == &report.Findings[last[static_cast<size_t>(f.Rule)]])
      text += format("and %s more %s\n", withCommas(hidden), r.Name);
  }
  return text + format("%s, %s\n", counted(countOf(report, severity::error), "error"),
                       counted(countOf(report, severity::warning), "warning"));
}

std::string jsonReport(const checkReport& report) {
  std::string text = "{\"picks\": ";
  if (!report.ReadFailure.empty()) {
    // A null here means the index couldn't be read, while a null for a single kind means that
    // nothing is published for it.
    text += "null";
  } else {
    text += "{";
    for (const pickShown& pick : report.Picks) {
      text += format("%s%s: %s", std::string_view(&pick == &report.Picks[0] ? "" : ", "),
                     jsonQuoted(pick.Kind->List), jsonPick(pick));
    }
    text += "}";
  }
  text += ", \"findings\": [";
  for (const finding& f : report.Findings) {
    text += format("%s\n  %s", std::string_view(&f == &report.Findings[0] ? "" : ","),
                   jsonFinding(report, f));
  }
  if (!report.Findings.empty()) text += "\n";
  text += "], \"more\": {";
  // Rules with nothing hidden are skipped, so the comma depends on what was written before, not on
  // the rule's position.
  bool first = true;
  for (const rule& r : kRules) {
    const int64_t hidden = report.Hidden[static_cast<size_t>(r.Id)];
    if (hidden == 0) continue;
    text += format("%s%s: %d", std::string_view(first ? "" : ", "), jsonQuoted(r.Name), hidden);
    first = false;
  }
  return text + format("}, \"errors\": %d, \"warnings\": %d}\n", countOf(report, severity::error),
                       countOf(report, severity::warning));
}

int exitStatus(const checkReport& report, bool strict) {
  if (countOf(report, severity::error) > 0) return 1;
  // Errors have already returned 1, so strict matters only for a report whose findings are all
  // warnings.
  return strict && countOf(report, severity::warning) > 0 ? 1 : 0;
}

}  // namespace kyp::index
