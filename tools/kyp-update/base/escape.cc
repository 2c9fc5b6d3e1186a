/*
 * Walks a text one UTF-8 character at a time and copies each as it stands or writes it as a
 * backslash escape. quote and controlEscaped share that walk and differ in the escapeSet they
 * pass, which decides what is escaped among quotation marks, backslashes, invalid bytes and
 * characters beyond ASCII. Each round takes at least one byte off the front, so malformed input
 * can't stall it.
 */
#include "base/escape.h"

#include <cstdio>

#include "base/utf8.h"

namespace kyp {
namespace {

enum class escapeSet {
  quoted,    // what quote escapes
  controls,  // only what a terminal could take as a command
};

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  // The longest result is \U with 8 digits, 11 bytes with the NUL, so 16 are enough.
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
  // The mask finds the last two code points of each plane: 0x1fffe & 0xfffe is 0xfffe.
  if ((cp & 0xfffe) == 0xfffe || (cp >= 0xfdd0 && cp <= 0xfdef)) return false;
  if (cp >= 0xe000 && cp <= 0xf8ff) return false;
  return cp < 0xf0000;
}

void appendAscii(std::string& out, char c, escapeSet set) {
  switch (c) {
    case '"':
    case '\\':
      if (set == escapeSet::quoted) out += '\\';
      out += c;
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

// b is 0x80 or more here, since an ASCII byte always decodes. Under controls 0x9b becomes \x9b,
// while 0xe4 stays a raw byte.
bool escapesInvalidByte(unsigned char b, escapeSet set) {
  return set == escapeSet::quoted || b <= 0x9f;
}

bool escapesCodePoint(char32_t cp, escapeSet set) {
  return set == escapeSet::quoted ? !printsBeyondAscii(cp) : cp <= 0x9f;
}

void appendEscaped(std::string& out, std::string_view s, escapeSet set) {
  while (!s.empty()) {
    const auto [cp, len] = decodeUtf8(s);
    if (len == 0) {
      const auto b = static_cast<unsigned char>(s[0]);
      if (escapesInvalidByte(b, set)) {
        appendHex(out, "\\x", b, 2);
      } else {
        out += s[0];
      }
      // Only the first byte is given up, so the one after it may still begin a good character.
      s.remove_prefix(1);
      continue;
    }
    if (cp < 0x80) {
      appendAscii(out, static_cast<char>(cp), set);
    } else if (escapesCodePoint(cp, set)) {
      appendHex(out, cp > 0xffff ? "\\U" : "\\u", cp, cp > 0xffff ? 8 : 4);
    } else {
      out.append(s.substr(0, len));
    }
    s.remove_prefix(len);
  }
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out = "\"";
  appendEscaped(out, s, escapeSet::quoted);
  return out + "\"";
}

std::string controlEscaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendEscaped(out, s, escapeSet::controls);
  return out;
}

}  // namespace kyp
