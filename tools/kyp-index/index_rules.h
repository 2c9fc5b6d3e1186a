#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check_report.h"
#include "finding.h"
#include "finding_list.h"
#include "index_model.h"
#include "release_date.h"
#include "releases/file_check.h"

namespace kyp::index {

// A file that a release lists, for the checks of what is published.
struct listedFile {
  std::string File;
  fileCheck Check;      // as the release states it, its digest whole
  std::string Pointer;  // of the file's member
  textPosition At;
};

// The checks that need nothing but the index itself, fed one object at a
// time in the order of the text. What they keep grows with the findings, not
// with the releases, except for the release numbers (see releaseOrder).
class indexRules {
 public:
  // now: seconds since 1970, for dates in the future; each listed file goes to onFile.
  indexRules(findingList& out, int64_t now,
             std::function<void(const listedFile&)> onFile = nullptr);
  ~indexRules();

  // updaterError: the line an updater stops with.
  void byteOrderMark(const std::string& updaterError);
  // A member of the index object, its value's kind told (a list's elements follow).
  void indexMember(const member& m);
  // A member of a release, once read: one whose key fills nothing is told of
  // at once, and false says the release need not keep it, so that a release
  // of a million such keys holds none of them.
  bool keepMember(const releaseObject& r, const member& m);
  void release(const releaseObject& r);
  void listEnded(const bundleKind& kind);
  void trailingText(textPosition at);

  // What an updater picks from each list, as the checks saw it.
  std::vector<pickShown> picks() const;

  struct listState;
  struct effective;

 private:
  listState& stateOf(const bundleKind& kind);
  void add(ruleId id, std::string pointer, textPosition at, std::string message);
  effective members(const releaseObject& r);
  void pick(listState& s, const releaseObject& r, const effective& e);
  dateReading checkDate(listState& list, const member& date, const releaseObject& r);
  void checkFile(const bundleKind& kind, const member& file, const releaseObject& r);
  void checkFieldType(const releaseObject& r, const member& m, size_t field);
  void checkDigests(const releaseObject& r, const effective& e);

  findingList& out_;
  int64_t now_;
  std::function<void(const listedFile&)> onFile_;
  std::vector<std::unique_ptr<listState>> lists_;
  std::vector<member> indexKeys_;  // the index's members so far, for duplicates
};

// An index text as messages show it: at most 60 bytes, then "…".
std::string clipped(std::string_view text);

// The field name within two edits of key (letters compared without case)
// among names, the closest first; "" for none.
std::string nearestName(std::string_view key, const std::vector<std::string_view>& names);

}  // namespace kyp::index
