#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"
#include "base/escape.h"

namespace kyp {

// Formats with the verbs %s (text), %d (integer), %v and %w (an error's text,
// or a text), %q (a text as a double-quoted literal, see quote) and %%. The
// format must be a literal: the verbs are checked against the arguments at
// compile time, and no argument is ever read as a format.

// A value that prints itself: its member formatted() gives the text that it
// may show (an address without its password, say), a view that lives as long
// as the value. %s and %v print that text with its control characters escaped
// (controlEscaped), %q quotes it; what such a value holds came from outside,
// so no verb ever prints it raw.
template <class T>
concept selfFormatting = requires(const T& value) {
  { value.formatted() } -> std::same_as<std::string_view>;
};

namespace format_detail {

enum class kind { text, integer, failure, shown };

template <class T>
consteval kind kindOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, error>) {
    return kind::failure;
  } else if constexpr (selfFormatting<U>) {
    return kind::shown;
  } else if constexpr (std::is_integral_v<U> && !std::is_same_v<U, bool> &&
                       !std::is_same_v<U, char>) {
    return kind::integer;
  } else {
    static_assert(std::is_convertible_v<const U&, std::string_view>, "unsupported argument");
    return kind::text;
  }
}

// Not constexpr: calling it while checking a format stops the compilation.
void badFormat(const char* why);

consteval bool fits(char verb, kind k) {
  switch (verb) {
    case 's':
    case 'q':
      return k == kind::text || k == kind::shown;
    case 'd':
      return k == kind::integer;
    case 'v':
    case 'w':
      return k == kind::text || k == kind::failure || k == kind::shown;
    default:
      return false;
  }
}

struct arg {
  kind k;
  std::string_view text;
  int64_t number;
  bool isUnsigned = false;  // number holds the bits of an unsigned value
};

std::string render(std::string_view fmt, const arg* args);

inline arg toArg(const error& e) {
  return {kind::failure, e.text(), 0};
}
inline arg toArg(std::string_view s) {
  return {kind::text, s, 0};
}
template <selfFormatting T>
arg toArg(const T& value) {
  return {kind::shown, value.formatted(), 0};
}
template <std::integral T>
arg toArg(T n) {
  return {kind::integer, {}, static_cast<int64_t>(n), std::is_unsigned_v<T>};
}

}  // namespace format_detail

template <class... Args>
class formatString {
 public:
  template <class S>
  requires std::convertible_to<const S&, std::string_view>
  consteval formatString(const S& s) : text_(s) {
    using format_detail::kind;
    constexpr kind kinds[] = {format_detail::kindOf<Args>()..., kind::text};
    size_t used = 0;
    for (size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] != '%') continue;
      if (++i == text_.size()) format_detail::badFormat("format ends in %");
      if (text_[i] == '%') continue;
      if (used == sizeof...(Args)) format_detail::badFormat("too few arguments");
      if (!format_detail::fits(text_[i], kinds[used])) format_detail::badFormat("bad verb");
      ++used;
    }
    if (used != sizeof...(Args)) format_detail::badFormat("too many arguments");
  }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

template <class... Args>
std::string format(formatString<std::type_identity_t<Args>...> fmt, const Args&... args) {
  const format_detail::arg list[] = {format_detail::toArg(args)..., {}};
  return format_detail::render(fmt.text(), list);
}

template <class... Args>
error errorf(formatString<std::type_identity_t<Args>...> fmt, const Args&... args) {
  return error(format(fmt, args...));
}

}  // namespace kyp
