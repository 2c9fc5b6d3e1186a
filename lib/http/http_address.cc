#include "http/http_address.h"

#include <cctype>
#include <memory>

#include <curl/curl.h>

#include "base/format.h"
#include "base/text.h"

namespace kyp {
namespace {

// Spaces and bytes beyond ASCII are sent percent-encoded rather than refused;
// schemes libcurl doesn't know are read so that we can name them.
constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;

using urlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// The scheme of text by RFC 3986, lower case; "" where it has none.
std::string schemeOf(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(text[0])))
    return "";
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "";
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

// Where the user information of text lies, without its "@": [Begin, End), or
// Begin npos where text has none. It ends at the last "@" before the first of
// ends after the "//".
struct textSpan {
  size_t Begin = std::string_view::npos;
  size_t End = std::string_view::npos;
};

textSpan userInfoOf(std::string_view text, const char* ends) {
  const std::string scheme = schemeOf(text);
  if (scheme.empty() || text.compare(scheme.size(), 3, "://") != 0) return {};
  const size_t begin = scheme.size() + 3;
  const std::string_view authority = text.substr(begin, text.find_first_of(ends, begin) - begin);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {};
  return {begin, begin + at};
}

std::string part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(url, which, &out, flags) != CURLUE_OK) return "";
  std::string text = out;
  curl_free(out);
  return text;
}

// text as it may be printed: a password in the user information of an
// address ("scheme://user:password@host...") shown as "xxxxx", and nothing
// else changed. The user information runs to the last "@" before the first "/"
// or "?" after the "//", so that a "#" or "@" that someone left unencoded in a
// password is hidden with the rest of it.
std::string redactedAddress(std::string_view text) {
  std::string shown(text);
  const textSpan user = userInfoOf(text, "/?");
  if (user.Begin == std::string_view::npos) return shown;
  const size_t colon = text.substr(user.Begin, user.End - user.Begin).find(':');
  if (colon == std::string_view::npos) return shown;
  const size_t password = user.Begin + colon + 1;
  return shown.replace(password, user.End - password, "xxxxx");
}

error unsupportedScheme(const std::string& text, const std::string& scheme) {
  return errorf("Get %q: unsupported protocol scheme %q", httpAddress(text), scheme);
}

// libcurl's own words, with the capital of a sentence start dropped.
std::string parseCause(CURLUcode code) {
  return lowerOrdinaryFirstWord(curl_url_strerror(code));
}

// A control character can't stand in an address: the request is never sent,
// whatever libcurl would make of it (it reads a NUL as the end of the text).
bool hasControlCharacter(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

error controlCharacterIn(const std::string& text) {
  return errorf("parse %q: net/url: invalid control character in URL", httpAddress(text));
}

// Fills the address from a handle that holds a parsed URL; shown is the text
// that errors quote where the URL turns out to be unusable.
result<addressParts> describe(CURLU* url, const std::string& shown) {
  addressParts a;
  a.Scheme = part(url, CURLUPART_SCHEME);
  if (a.Scheme != "http" && a.Scheme != "https") return unsupportedScheme(shown, a.Scheme);
  a.Text = part(url, CURLUPART_URL);
  a.Host = part(url, CURLUPART_HOST);
  if (a.Host.size() > 1 && a.Host.front() == '[') a.Host = a.Host.substr(1, a.Host.size() - 2);
  a.Port = std::atoi(part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
  return a;
}

}  // namespace

httpAddress::httpAddress(std::string text)
    : text_(std::move(text)), shown_(redactedAddress(text_)) {}

httpAddress httpAddress::followedBy(std::string_view tail) const {
  return httpAddress(text_ + std::string(tail));
}

result<addressParts> parseAddress(const std::string& text) {
  if (hasControlCharacter(text)) return controlCharacterIn(text);
  urlHandle url(curl_url(), curl_url_cleanup);
  const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, text.c_str(), kParseFlags);
  if (rc != CURLUE_OK) {
    // Without a scheme the text may well be a path: what fails is the scheme.
    if (schemeOf(text).empty()) return unsupportedScheme(text, "");
    return errorf("parse %q: %s", httpAddress(text), parseCause(rc));
  }
  return describe(url.get(), text);
}

result<addressParts> resolveAddress(const addressParts& base, const std::string& reference) {
  urlHandle url(curl_url(), curl_url_cleanup);
  if (curl_url_set(url.get(), CURLUPART_URL, base.Text.c_str(), kParseFlags) != CURLUE_OK)
    return errorf("parse %q: %s", httpAddress(base.Text), "bad base address");
  if (hasControlCharacter(reference)) return controlCharacterIn(reference);
  const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), kParseFlags);
  if (rc != CURLUE_OK) return errorf("parse %q: %s", httpAddress(reference), parseCause(rc));
  return describe(url.get(), part(url.get(), CURLUPART_URL));
}

std::string withoutUserInfo(std::string_view text) {
  std::string shown(text);
  const textSpan user = userInfoOf(text, "");
  if (user.Begin == std::string_view::npos) return shown;
  return shown.erase(user.Begin, user.End + 1 - user.Begin);
}

}  // namespace kyp
