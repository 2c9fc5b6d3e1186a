/*
 * Reads a trusted comment's key:value words into fields, and writes such a comment. The parser
 * passes each word that has a colon to setPair, which fills the matching field or returns an
 * error, and the first error ends the parse.
 */
#include "minisign/trusted_comment.h"

#include <charconv>

#include "base/format.h"

namespace kyp {
namespace {

std::optional<uint64_t> unsignedValue(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  uint64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow: 18446744073709551616 is one more than a uint64_t holds and
  // gives nothing.
  if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

error setNumber(std::optional<uint64_t>& field, std::string_view key, std::string_view value) {
  // Must come before the assignment, which would overwrite the first value.
  if (field) return errorf("trusted comment: %s is given twice", key);
  field = unsignedValue(value);
  if (!field) return errorf("trusted comment: %s %q is not an unsigned integer", key, value);
  return {};
}

error setPair(trustedFields& fields, std::string_view key, std::string_view value) {
  if (key == "timestamp") return setNumber(fields.Timestamp, key, value);
  if (key == "version") return setNumber(fields.Version, key, value);
  if (key == "expires") return setNumber(fields.Expires, key, value);
  if (key == "file") {
    if (fields.File) return error("trusted comment: file is given twice");
    fields.File = std::string(value);
  }
  return {};
}

}  // namespace

result<trustedFields> parseTrustedComment(std::string_view text) {
  trustedFields fields;
  while (!text.empty()) {
    const size_t end = text.find_first_of(" \t");
    const std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The first colon splits the word, so "file:a:b" names the file "a:b".
    const size_t colon = word.find(':');
    // Also passes over the empty words that neighbouring separators leave.
    if (colon == std::string_view::npos) continue;
    if (error bad = setPair(fields, word.substr(0, colon), word.substr(colon + 1))) return bad;
  }
  return fields;
}

std::string trustedCommentText(uint64_t timestamp, std::string_view file, uint64_t version,
                               uint64_t expires) {
  return "timestamp:" + std::to_string(timestamp) + "\tfile:" + std::string(file) +
         "\tversion:" + std::to_string(version) + "\texpires:" + std::to_string(expires);
}

}  // namespace kyp
