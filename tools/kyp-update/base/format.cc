#include "base/format.h"

#include <cstdio>

namespace kyp {
namespace format_detail {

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

// Length of the well-formed UTF-8 sequence at the start of s, and its code
// point; 0 where the bytes there are not one.
size_t decodeUtf8(std::string_view s, char32_t& cp) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  size_t len;
  char32_t min;
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2, min = 0x80, cp = c & 0x1f;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3, min = 0x800, cp = c & 0x0f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return len;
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
    if (static_cast<unsigned char>(s[0]) < 0x80) {
      quoteAscii(out, s[0]);
      s.remove_prefix(1);
      continue;
    }
    char32_t cp = 0;
    const size_t len = decodeUtf8(s, cp);
    if (len == 0) {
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
