#pragma once

#include <string>
#include <vector>

#include "finding.h"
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
  std::string Source;             // the name in front of each finding
  std::string ReadFailure;        // the updater's error line where it can't read the index
  std::vector<pickShown> Picks;   // one per kind, in the updater's order
  std::vector<finding> Findings;  // in the order of their places
};

// Adds findings made apart from the reading, keeping the order of places.
void addFindings(checkReport& report, std::vector<finding> more);

int countOf(const checkReport& report, severity s);

// The picks, one line per finding in the compilers' form
// "FILE:LINE:COLUMN: error|warning: message [rule]", and the counts.
std::string textReport(const checkReport& report);

// One JSON object: {"picks": {...}, "findings": [...], "errors": N, "warnings": N}.
std::string jsonReport(const checkReport& report);

// 0 without errors, 1 with one (or, strict, with a warning).
int exitStatus(const checkReport& report, bool strict);

}  // namespace kyp::index
