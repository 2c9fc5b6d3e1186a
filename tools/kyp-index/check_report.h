#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "finding.h"
#include "finding_list.h"
#include "kind_patterns.h"

namespace kyp::index {

// What an updater reading the index takes for one kind.
struct pickShown {
  const bundleKind* Kind = nullptr;
  bool Published = false;
  std::string Date, File, Version;
  std::string Pointer;  // of the release picked
};

// The outcome of a check, as both forms of output show it.
struct checkReport {
  std::string Source;            // the name in front of each finding
  std::string ReadFailure;       // the updater's error line where it can't read the index
  std::vector<pickShown> Picks;  // one per kind, in the updater's order
  // Those shown, the first findingList::kShown of each rule, in the order of their places.
  std::vector<finding> Findings;
  std::array<int64_t, kRuleCount> Hidden{};  // of each rule, those counted only
  bool WithKey = false;                      // check -key: the rules' WithKey severities
};

// The severity of rule's findings in report.
severity severityIn(const checkReport& report, const rule& r);

// Adds findings, keeping the order of places and the first of each rule.
void addFindings(checkReport& report, findingList more);

// Every finding of a severity, shown or not.
int64_t countOf(const checkReport& report, severity s);

// The picks, one line per finding in the compilers' form
// "FILE:LINE:COLUMN: error|warning: message [rule]", after a rule's last one
// shown "and 1,234 more RULE" where it has more, and the counts.
std::string textReport(const checkReport& report);

// One JSON object: {"picks": {...}, "findings": [...], "more": {"RULE": N, ...},
// "errors": N, "warnings": N}, "more" naming the rules with findings not shown.
std::string jsonReport(const checkReport& report);

// 0 without errors, 1 with one (or, strict, with a warning).
int exitStatus(const checkReport& report, bool strict);

}  // namespace kyp::index
