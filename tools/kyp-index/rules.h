/*
 * Keeps the fixed catalogue of index checks as compile-time constants. A finding carries a ruleId,
 * and ruleOf turns that into the row with its name, severities and summary by using the id as an
 * array index, without a search. This works only while kRules lists its rows in the order of the
 * enumerators, which the static_assert at the end enforces. Adding or moving a check therefore
 * means changing the enum and the table together.
 */
#pragma once

#include <cstddef>
#include <string_view>

namespace kyp::index {

enum class severity { error, warning };

// Every check that check makes, one row each: the table drives the checks'
// findings, the man page's list and the tests. Names are stable: scripts and
// CI configurations refer to them.
enum class ruleId {
  // The enumerators have no explicit values, so they count up from 0 and each equals its row's
  // position in kRules: readError is 0, unsafeFile 2, expiresSoon 25. They are not grouped by
  // severity, so nothing can be told from an id's range.
  readError,
  byteOrderMark,
  unsafeFile,
  unpublishedFile,
  sizeMismatch,
  digestMismatch,
  dateForm,
  invalidDate,
  futureDate,
  tiedNewest,
  keyCase,
  unknownKey,
  duplicateField,
  nullRelease,
  releaseWithoutDate,
  releaseWithoutFile,
  fileQuery,
  filePattern,
  releaseOrder,
  trailingText,
  fieldType,
  duplicateRelease,
  missingDigest,
  // signatureFindings returns as soon as it reports this rule, so neither of the two expiry rules
  // below accompanies it.
  signature,
  // At most one of this and expiresSoon is reported for a signature, as both come from one switch
  // on its expiry state.
  expired,
  expiresSoon,
};

// An aggregate that kRules fills by position, so the order of the members is part of the table's
// format. A row that leaves out WithKey gets its own Severity there; missing-digest is the one row
// that sets it, a warning that becomes an error under a key.
struct rule {
  ruleId Id;
  std::string_view Name;
  // Must stay ahead of WithKey: members are initialised in declaration order, and WithKey's
  // default reads this one.
  severity Severity;
  std::string_view Summary;  // what it finds, for the man page and the listing
  // Under check -key, where the index is held to what a bench that trusts a
  // key requires of it.
  severity WithKey = Severity;
};

// clang-format off
inline constexpr rule kRules[] = {
    {ruleId::readError, "read-error", severity::error,
     "the updater can't read the index: its own \"bad releases.json: ...\" line, where reading stopped"},
    {ruleId::byteOrderMark, "byte-order-mark", severity::error,
     "the text begins with a byte-order mark, which the updater refuses"},
    {ruleId::unsafeFile, "unsafe-file", severity::error,
     "the picked release's file is empty, \".\", \"..\", ends in \"/\" or holds a control character"},
    {ruleId::unpublishedFile, "unpublished-file", severity::error,
     "with -root, a listed file is missing under DIR/releases/; with -url, it does not answer 200"},
    {ruleId::sizeMismatch, "size-mismatch", severity::error,
     "with -root or -url, a listed file's size differs from its \"size\""},
    {ruleId::digestMismatch, "digest-mismatch", severity::error,
     "with -root or -url, a listed file's SHA-256 differs from its \"sha256\""},
    {ruleId::dateForm, "date-form", severity::warning,
     "a date not in the fixed form YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ, so byte order may not follow time"},
    {ruleId::invalidDate, "invalid-date", severity::warning,
     "a date that is no calendar date"},
    {ruleId::futureDate, "future-date", severity::warning,
     "a date that lies in the future"},
    {ruleId::tiedNewest, "tied-newest", severity::warning,
     "several releases share the newest date: which one wins depends on the list's length"},
    {ruleId::keyCase, "key-case", severity::warning,
     "a key fills its field only because case is ignored"},
    {ruleId::unknownKey, "unknown-key", severity::warning,
     "a key fills nothing; the field meant is named where one is within two edits"},
    {ruleId::duplicateField, "duplicate-field", severity::warning,
     "a field given twice in one object: the later value counts"},
    {ruleId::nullRelease, "null-release", severity::warning,
     "null in a list, which reads as a release with nothing in it"},
    {ruleId::releaseWithoutDate, "release-without-date", severity::warning,
     "a release without a date, which loses to every dated one"},
    {ruleId::releaseWithoutFile, "release-without-file", severity::warning,
     "a release without a file, which can't be downloaded"},
    {ruleId::fileQuery, "file-query", severity::warning,
     "\"?\" or \"#\" in a file, which ends the path of its address"},
    {ruleId::filePattern, "file-pattern", severity::warning,
     "a file whose name is not one of a local bundle of its kind, so a copy beside the updater is not found"},
    {ruleId::releaseOrder, "release-order", severity::warning,
     "release numbers that do not increase with the dates"},
    {ruleId::trailingText, "trailing-text", severity::warning,
     "text after the index object, which the updater never reads"},
    {ruleId::fieldType, "field-type", severity::error,
     "a \"size\" that is not an integer of 0 or more, or a \"sha256\" that is not 64 hex digits: no file can meet it"},
    {ruleId::duplicateRelease, "duplicate-release", severity::error,
     "one release number given to two releases of a list"},
    {ruleId::missingDigest, "missing-digest", severity::warning,
     "a release without \"size\" or \"sha256\", so its download is checked by less or nothing; "
     "with -key an error, as a bench that trusts the key downloads no such release",
     severity::error},
    {ruleId::signature, "signature", severity::error,
     "with -key, the index's signature is missing, malformed, legacy, another key's, bad, over 4096 bytes, of no file or another than releases.json, or without a version or an expiry, as a bench that trusts the key refuses it"},
    {ruleId::expired, "expired", severity::error,
     "with -key, the signature expired over a day ago"},
    {ruleId::expiresSoon, "expires-soon", severity::warning,
     "with -key, the signature expires within 14 days (or expired within the day's grace)"},
};
// clang-format on

inline constexpr size_t kRuleCount = sizeof kRules / sizeof kRules[0];

inline const rule& ruleOf(ruleId id) {
  // There is no bounds check, so id must be an enumerator that has a row. For ruleId::keyCase the
  // cast gives 10, which is the eleventh row, "key-case".
  return kRules[static_cast<size_t>(id)];
}

}  // namespace kyp::index

namespace kyp::index {

// The table is indexed by its ids.
consteval bool rulesInIdOrder() {
  // Walks the rows, not the enumerators. With rows 6 and 7 swapped it fails at i = 6, where the id
  // found is 7; an enumerator added at the end needs its row added by hand.
  for (size_t i = 0; i < kRuleCount; ++i) {
    if (static_cast<size_t>(kRules[i].Id) != i) return false;
  }
  return true;
}
static_assert(rulesInIdOrder());

}  // namespace kyp::index
