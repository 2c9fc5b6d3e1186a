#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "releases/releases.h"

namespace kyp {

// The type a field's value must have.
enum class fieldType : uint8_t { text, integer };

// A field of a release as the index writes it. The one table of them drives
// the release reader (which key fills which part of the record, and the
// texts of type errors) and kyp-index's checks of the keys.
struct releaseField {
  std::string_view Key;   // the JSON key, lower case
  std::string_view Name;  // the field's name in type errors
  fieldType Type;
  // Where the value goes in the record: a text's storage, or where an
  // integer is put.
  std::string& (*Text)(release&) = nullptr;
  void (*Integer)(release&, int64_t) = nullptr;
  // A field that the updater skips, kept for those that check the file: a
  // value of another type is passed over rather than an error, a text keeps
  // only its first Room bytes, and kyp-index matches its key exactly.
  bool Checked = false;
  size_t Room = SIZE_MAX;
  // For a checked field: notes whether the value that counts is of the
  // wrong type, so that those who check can tell it from an absent one.
  void (*Malformed)(release&, bool) = nullptr;
};

// How long a text that the record keeps whole may be: the reading ends
// past it, so that memory and the lines that show a text stay bounded.
inline constexpr size_t kKeptTextLimit = 65536;

inline constexpr releaseField kReleaseFields[] = {
    {"version", "Version", fieldType::text, [](release& r) -> std::string& { return r.Version; }},
    {"release", "Release", fieldType::integer, nullptr,
     [](release& r, int64_t v) { r.Release = v; }},
    {"date", "Date", fieldType::text, [](release& r) -> std::string& { return r.Date; }},
    {"file", "File", fieldType::text, [](release& r) -> std::string& { return r.File; }},
    {"size", "Size", fieldType::integer, nullptr,
     [](release& r, int64_t v) {
       r.Check.Size = v;
       r.Check.SizeMalformed = false;
     },
     true, SIZE_MAX,
     [](release& r, bool malformed) {
       if (malformed) r.Check.Size.reset();
       r.Check.SizeMalformed = malformed;
     }},
    // A digest is 64 bytes: one more tells a longer text from a digest.
    {"sha256", "Sha256", fieldType::text, [](release& r) -> std::string& { return r.Check.Sha256; },
     nullptr, true, 65,
     [](release& r, bool malformed) {
       if (malformed) r.Check.Sha256.clear();
       r.Check.Sha256Malformed = malformed;
     }},
};

inline constexpr size_t kReleaseFieldCount = std::size(kReleaseFields);

// The row of the field whose key is key (lower case), as a compile-time
// index into kReleaseFields.
consteval size_t releaseFieldIndex(std::string_view key) {
  for (size_t i = 0; i < kReleaseFieldCount; ++i) {
    if (kReleaseFields[i].Key == key) return i;
  }
  throw "no release field of this key";
}

}  // namespace kyp
