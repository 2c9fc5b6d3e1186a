/*
 * Searches a folder tree for bundles and turns them into the JSON text of an index. findBundles
 * walks the folders, readEntry makes an entry of each bundle from its name, its modification time
 * and its digest, and numberReleases then orders and numbers the lot. The entries it returns feed
 * timeDatedNotes and indexText, which rely on that order. An entry's Kind points into
 * kBundleKinds, and sorting, numbering and printing compare these pointers, not the kinds'
 * contents.
 */
#include "index_maker.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/format.h"
#include "base/json_string.h"
#include "base/system_error.h"
#include "base/utf8.h"
#include "digest/sha256.h"
#include "release_date.h"

namespace kyp::index {
namespace fs = std::filesystem;
namespace {

// Why a relative path can't stand in the index as it is; "" where it can.
std::string nameProblem(std::string_view path) {
  for (std::string_view rest = path; !rest.empty();) {
    const utf8Char c = decodeUtf8(rest);
    // Also keeps the loop finite: removing a prefix of length 0 would never get to the end.
    if (c.Length == 0) return "the name is not UTF-8";
    // Tested on code points, since bytes would mislead: "Ä" is C3 84 in UTF-8, and its second byte
    // alone would look like a control from 0x80 to 0x9F.
    if (c.CodePoint < 0x20 || c.CodePoint == 0x7F || (c.CodePoint >= 0x80 && c.CodePoint < 0xA0))
      return "the name holds a control character";
    if (c.CodePoint == '?' || c.CodePoint == '#')
      return "the name holds \"?\" or \"#\", which would end the path of its address";
    if (c.CodePoint == '%')
      return "the name holds \"%\", which a server decodes as the start of an escape";
    rest.remove_prefix(c.Length);
  }
  return "";
}

// The part of a name that the pattern's second "*" stands for: with a pattern "*ab-*.x", "1ab-7.x"
// gives "7". The name must match the pattern, or the suffix cut off may be longer than the name.
// The stem counts where it first occurs, so "ab-ab-7.x" gives "ab-7".
std::string versionOf(std::string_view name, const bundleKind& kind) {
  const std::string_view pattern = kind.Pattern.substr(1);
  const std::string_view stem = pattern.substr(0, pattern.find('*'));
  const std::string_view suffix = pattern.substr(pattern.find('*') + 1);
  name.remove_suffix(suffix.size());
  return std::string(name.substr(name.find(stem) + stem.size()));
}

result<bundleEntry> readEntry(const fs::path& path, const std::string& relative,
                              const bundleKind& kind) {
  if (const std::string problem = nameProblem(relative); !problem.empty())
    return errorf("%q: %s", relative, problem);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return errorf("stat %q: %s", relative, describeErrno(errno));
  result<fileDigest> digest = digestFile(path);
  if (!digest.ok()) return digest.err();
  bundleEntry entry;
  entry.Kind = &kind;
  entry.File = relative;
  const std::string name = path.filename();
  entry.Version = versionOf(name, kind);
  entry.Date = dateInName(name);
  entry.Modified = info.st_mtime;
  // Without a date in its name, a bundle is dated by its modification time alone, and ByTime
  // records that for timeDatedNotes.
  if (entry.Date.empty()) {
    entry.Date = utcTimestamp(entry.Modified);
    entry.ByTime = bundleEntry::byTime::whole;
  }
  entry.Size = digest.value().Size;
  entry.Sha256 = digest.value().Sha256;
  return entry;
}

// Dates compare as bytes, so a bare day comes before the same day with a time. The file name
// settles ties, which keeps the order independent of how the folder was listed.
void sortByDate(std::vector<bundleEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const bundleEntry& a, const bundleEntry& b) {
    if (a.Kind != b.Kind) return a.Kind < b.Kind;
    return a.Date != b.Date ? a.Date < b.Date : a.File < b.File;
  });
}

// Where bundles of one kind share the day in their names, each takes its
// time of day from its modification time. entries: sorted by date.
void timeSharedDays(std::vector<bundleEntry>& entries) {
  constexpr size_t kDay = 10;  // "YYYY-MM-DD"
  for (size_t i = 0, next = 0; i < entries.size(); i = next) {
    for (next = i + 1; next < entries.size() && entries[next].Kind == entries[i].Kind &&
                       entries[next].Date == entries[i].Date;
         ++next) {
    }
    // A lone bundle keeps its bare day, and dates that already carry a time are left alone; if two
    // of those are equal, numberReleases refuses them.
    if (next - i < 2 || entries[i].Date.size() != kDay) continue;
    for (size_t j = i; j < next; ++j) {
      bundleEntry& e = entries[j];
      // The day stays the one in the name: "2026-12-01", modified on 3 December at 09:30:00 UTC,
      // becomes "2026-12-01T09:30:00Z".
      e.Date += utcTimestamp(e.Modified).substr(kDay);
      e.ByTime = bundleEntry::byTime::timeOfDay;
    }
  }
}

// Sorts each kind by date and numbers its releases; two of one date fail.
error numberReleases(std::vector<bundleEntry>& entries) {
  sortByDate(entries);
  timeSharedDays(entries);
  // The added times can reverse bundles that the first sort had placed by file name, and the check
  // below compares neighbours only.
  sortByDate(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    const bool first = i == 0 || entries[i - 1].Kind != entries[i].Kind;
    if (!first && entries[i - 1].Date == entries[i].Date)
      return errorf("%q: dated %s, as is %q: give one of them another date or time",
                    entries[i].File, entries[i].Date, entries[i - 1].File);
    // Numbers are positions from 1 within a kind, so adding an older bundle raises the number of
    // every later one.
    entries[i].Release = first ? 1 : entries[i - 1].Release + 1;
  }
  return error();
}

// The bundles of one folder into entries, and its subfolders into folders;
// links to folders are not followed.
error readFolder(const fs::path& folder, const std::string& top, std::vector<bundleEntry>& entries,
                 std::vector<fs::path>& folders) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& item = *it;
    std::error_code statFailed;
    // is_directory follows links, hence the second test: a link back to a parent folder would
    // otherwise be walked again and again. A link to a regular file still counts as a bundle.
    if (item.is_directory(statFailed) && !item.is_symlink(statFailed)) {
      folders.push_back(item.path());
      continue;
    }
    const bundleKind* kind = kindOfName(item.path().filename().native());
    if (!kind || !item.is_regular_file(statFailed)) continue;
    const std::string relative = item.path().lexically_relative(top).generic_string();
    result<bundleEntry> entry = readEntry(item.path(), relative, *kind);
    if (!entry.ok()) return entry.err();
    entries.push_back(std::move(entry.value()));
  }
  if (ec) return errorf("read %s: %s", folder.native(), describeErrno(ec.value()));
  return error();
}

}  // namespace

result<std::vector<bundleEntry>> findBundles(const std::string& dir) {
  std::vector<bundleEntry> entries;
  // A folder at a time, so that a folder that can't be read is named.
  std::vector<fs::path> folders = {dir};
  while (!folders.empty()) {
    // Moved out before the call, because readFolder appends to folders and may reallocate it.
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    if (error err = readFolder(folder, dir, entries, folders)) return err;
  }
  if (entries.empty()) {
    std::string patterns;
    for (const bundleKind& kind : kBundleKinds)
      patterns += format("%s%s", std::string_view(patterns.empty() ? "" : " or "), kind.Pattern);
    return errorf("%s: no bundle: no file is named like %s", dir, patterns);
  }
  if (error err = numberReleases(entries)) return err;
  return entries;
}

std::string timeDatedNotes(const std::vector<bundleEntry>& entries) {
  std::string text;
  for (const bundleEntry& e : entries) {
    if (e.ByTime == bundleEntry::byTime::whole)
      text += format("%q: dated %s by its modification time\n", e.File, e.Date);
    if (e.ByTime == bundleEntry::byTime::timeOfDay)
      text += format("%q: dated %s, its time of day by its modification time\n", e.File, e.Date);
  }
  return text;
}

std::string indexText(const std::vector<bundleEntry>& entries) {
  std::string text = "{";
  // kind must stay a reference: its address is compared with e.Kind below, and a copy's address
  // would match no entry.
  for (const bundleKind& kind : kBundleKinds) {
    text += format("%s\n  %s: [", &kind == kBundleKinds ? "" : ",", jsonQuoted(kind.List));
    bool any = false;
    for (const bundleEntry& e : entries) {
      if (e.Kind != &kind) continue;
      text += format(
          "%s\n    {\"version\": %s, \"release\": %d, \"date\": %s, \"file\": %s, \"size\": %d, "
          "\"sha256\": %s}",
          any ? "," : "", jsonQuoted(e.Version), e.Release, jsonQuoted(e.Date), jsonQuoted(e.File),
          e.Size, jsonQuoted(e.Sha256));
      any = true;
    }
    // A kind without bundles still gets its list, as "[]".
    text += any ? "\n  ]" : "]";
  }
  return text + "\n}\n";
}

}  // namespace kyp::index
