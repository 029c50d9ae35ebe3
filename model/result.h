/*
 * Carries either a value or an error text through return values. A function returns a plain value
 * or err(...), and both convert implicitly into a Result; the caller tests it before reading
 * either side. Result<void> keeps the same tests and error access but has no value to read.
 */
#pragma once
// Errors travel as values: a Result holds either the value or the exact text
// that the caller shows (or wraps in its own message).

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace fenro {

struct Error {
  std::string text;
};

inline Error err(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Call only after ok(): std::get throws std::bad_variant_access when the variant holds the
  // Error.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  Error take_error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Unlike the general template, this does not throw on success; a default-constructed Status
  // gives empty text.
  const std::string& error() const { return error_.text; }
  Error take_error() && { return std::move(error_); }

 private:
  Error error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace fenro
