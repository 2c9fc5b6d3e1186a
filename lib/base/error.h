#pragma once

#include <string>
#include <utility>
#include <variant>

namespace kyp {

// The outcome of an operation that gives nothing back: success, or one line of
// text that is complete for the user. The operation that makes it never prints it.
class [[nodiscard]] error {
 public:
  error() = default;
  explicit error(std::string text) : failed_(true), text_(std::move(text)) {}

  bool failed() const { return failed_; }
  explicit operator bool() const { return failed_; }
  const std::string& text() const { return text_; }

 private:
  bool failed_ = false;
  std::string text_;
};

// A value, or the error that stands in its place.
template <class T>
class [[nodiscard]] result {
 public:
  result(T value) : v_(std::move(value)) {}
  result(error err) : v_(std::move(err)) {}

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const error& err() const { return std::get<1>(v_); }

 private:
  std::variant<T, error> v_;
};

}  // namespace kyp
