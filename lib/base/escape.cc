#include "base/escape.h"

#include <cstdio>

#include "base/utf8.h"

namespace kyp {
namespace {

// The two differ only in " and \: a quoted text escapes them, a text on its
// own has no quotes to end.
enum class escapeSet { quoted, bare };

void appendHex(std::string& out, const char* prefix, unsigned value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
  out += buf;
}

// Characters beyond ASCII that don't print as themselves: C1 controls, the
// spaces other than ASCII's, the line and paragraph separators, the invisible
// format characters (among them every mark and override of the bidirectional
// algorithm), noncharacters and private use.
bool printsBeyondAscii(char32_t cp) {
  if (cp <= 0xa0 || cp == 0xad || cp == 0x1680 || cp == 0x180e) return false;
  if ((cp >= 0x600 && cp <= 0x605) || cp == 0x61c || cp == 0x6dd || cp == 0x70f) return false;
  if (cp == 0x890 || cp == 0x891 || cp == 0x8e2) return false;
  if (cp >= 0x2000 && cp <= 0x200f) return false;
  if (cp >= 0x2028 && cp <= 0x202f) return false;
  if (cp >= 0x205f && cp <= 0x206f) return false;
  if (cp == 0x3000 || cp == 0xfeff || (cp >= 0xfff9 && cp <= 0xfffb)) return false;
  if ((cp & 0xfffe) == 0xfffe || (cp >= 0xfdd0 && cp <= 0xfdef)) return false;
  if (cp >= 0xe000 && cp <= 0xf8ff) return false;
  if (cp == 0x110bd || cp == 0x110cd || (cp >= 0x13430 && cp <= 0x1343f)) return false;
  if ((cp >= 0x1bca0 && cp <= 0x1bca3) || (cp >= 0x1d173 && cp <= 0x1d17a)) return false;
  if (cp >= 0xe0000 && cp <= 0xe007f) return false;  // the language tags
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

void appendEscaped(std::string& out, std::string_view s, escapeSet set) {
  while (!s.empty()) {
    const auto [cp, len] = decodeUtf8(s);
    if (len == 0) {
      appendHex(out, "\\x", static_cast<unsigned char>(s[0]), 2);
      s.remove_prefix(1);
      continue;
    }
    if (cp < 0x80) {
      appendAscii(out, static_cast<char>(cp), set);
    } else if (!printsBeyondAscii(cp)) {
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
  appendEscaped(out, s, escapeSet::bare);
  return out;
}

}  // namespace kyp
