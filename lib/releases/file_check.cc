/*
 * Compares a measured digest with the stated one, and separates stated values that a file can meet
 * from those that none can. wellFormed and malformedKey apply the same two tests, so what the
 * first drops the second names.
 */
#include "releases/file_check.h"

namespace kyp {
namespace {

char lower(char c) {
  // Folds ASCII letters only, whatever the locale; '@' stays '@' and so never equals '`'.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isHexDigit(char c) {
  const char l = lower(c);
  return (l >= '0' && l <= '9') || (l >= 'a' && l <= 'f');
}

bool isDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!isHexDigit(c)) return false;
  }
  return true;
}

}  // namespace

bool fileCheck::digestFits(std::string_view sha256) const {
  if (Sha256.empty()) return true;
  if (Sha256.size() != sha256.size()) return false;
  for (size_t i = 0; i < sha256.size(); ++i) {
    if (lower(Sha256[i]) != lower(sha256[i])) return false;
  }
  return true;
}

fileCheck fileCheck::wellFormed() const {
  fileCheck out;
  if (Size && *Size >= 0) out.Size = Size;
  if (isDigest(Sha256)) out.Sha256 = Sha256;
  return out;
}

std::string_view fileCheck::malformedKey() const {
  // Size goes first: with both fields malformed the answer is "size".
  if (SizeMalformed || (Size && *Size < 0)) return "size";
  if (Sha256Malformed || (!Sha256.empty() && !isDigest(Sha256))) return "sha256";
  return "";
}

}  // namespace kyp
