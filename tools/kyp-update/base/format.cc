/*
 * Expands a format string by copying its plain text and putting the entries of an argument array,
 * taken in order, in place of the verbs. For %q the entry's text goes through quote, which writes
 * a double-quoted literal: ASCII is handled by quoteAscii, and the rest is decoded as UTF-8, then
 * copied, or escaped where it doesn't print or isn't well formed.
 */
#include "base/format.h"

#include <cstdio>

#include "base/utf8.h"

namespace kyp {
namespace format_detail {

// Relies on a character following each % and on args holding one entry for every verb but %%. With
// the entries "a" and 5, "%s: %d%%" gives "a: 5%".
std::string render(std::string_view fmt, const arg* args) {
  std::string out;
  out.reserve(fmt.size() + 32);
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      out += fmt[i];
      continue;
    }
    const char verb = fmt[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    const arg& a = *args++;
    if (verb == 'd') {
      out += std::to_string(a.number);
    } else if (verb == 'q') {
      out += quote(a.text);
    } else {
      out += a.text;
    }
  }
  return out;
}

}  // namespace format_detail

namespace {

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
  out += buf;
}

// Characters beyond ASCII that don't print as themselves: C1 controls, the
// wide spaces, and the invisible format characters.
bool printsBeyondAscii(char32_t cp) {
  if (cp <= 0x9f || cp == 0xa0 || cp == 0xad || cp == 0x1680 || cp == 0x180e) return false;
  if (cp >= 0x2000 && cp <= 0x200f) return false;
  if (cp >= 0x2028 && cp <= 0x202f) return false;
  if (cp >= 0x205f && cp <= 0x206f) return false;
  if (cp == 0x3000 || cp == 0xfeff || (cp >= 0xfff9 && cp <= 0xfffb)) return false;
  if ((cp & 0xfffe) == 0xfffe || (cp >= 0xfdd0 && cp <= 0xfdef)) return false;
  if (cp >= 0xe000 && cp <= 0xf8ff) return false;
  // Planes 15 and 16 are for private use, so nothing from 0xf0000 up counts as printing.
  return cp < 0xf0000;
}

void quoteAscii(std::string& out, char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
  }
  if (c < 0x20 || c == 0x7f) {
    appendHex(out, "\\x", static_cast<unsigned char>(c), 2);
  } else {
    out += c;
  }
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    // The cast matters where char is signed: 0xc3 would be negative there and pass for ASCII.
    if (static_cast<unsigned char>(s[0]) < 0x80) {
      quoteAscii(out, s[0]);
      s.remove_prefix(1);
      continue;
    }
    const auto [cp, len] = decodeUtf8(s);
    if (len == 0) {
      // One byte at a time: for a cut-short e2 80 the next round meets 80 by itself, and together
      // they give \xe2\x80.
      appendHex(out, "\\x", static_cast<unsigned char>(s[0]), 2);
      s.remove_prefix(1);
    } else if (!printsBeyondAscii(cp)) {
      appendHex(out, cp > 0xffff ? "\\U" : "\\u", cp, cp > 0xffff ? 8 : 4);
      s.remove_prefix(len);
    } else {
      out.append(s.substr(0, len));
      s.remove_prefix(len);
    }
  }
  return out + "\"";
}

}  // namespace kyp
