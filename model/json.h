#pragma once
// The JSON engine: a generic value, readers from JSON text and from a generic
// value, and the compact and pretty writers.  Records describe their fields
// once (json::Record<T>) and every reader and writer follows that table.
//
// Supported field kinds: std::string, std::uint32_t, std::uint64_t, bool,
// std::vector<X>, std::map<std::string, X> (or std::unordered_map), std::optional<X>,
// records (json::Record<T>), unit enumerations (json::Enum<T>) and json::Value.
// Any of them can also be the top-level T of the readers and writers (a list
// of records is std::vector<R>).
//
// Error texts are the exact texts shown to the user; readers from JSON text add
// " at line {} column {}".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/result.h"

namespace fenro::json {

class Value;
using Array = std::vector<Value>;
// std::string's ordering compares bytes as unsigned char, the order the
// generic value keeps its members in.
using Object = std::map<std::string, Value>;

// A JSON value held unchanged.  Numbers keep the kind the text gave them:
// non-negative integers as u64, negative integers as i64, the rest as double.
class Value {
 public:
  using Storage =
      std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;

  Value() : v_(nullptr) {}
  Value(std::nullptr_t) : v_(nullptr) {}
  Value(bool b) : v_(b) {}
  Value(std::uint64_t n) : v_(n) {}
  Value(std::int64_t n) : v_(n) {}
  Value(int n) : v_(n < 0 ? Storage(std::int64_t{n}) : Storage(std::uint64_t(n))) {}
  Value(unsigned n) : v_(std::uint64_t{n}) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_u64() const { return std::holds_alternative<std::uint64_t>(v_); }
  bool is_i64() const { return std::holds_alternative<std::int64_t>(v_); }
  bool is_double() const { return std::holds_alternative<double>(v_); }
  bool is_string() const { return std::holds_alternative<std::string>(v_); }
  bool is_array() const { return std::holds_alternative<Array>(v_); }
  bool is_object() const { return std::holds_alternative<Object>(v_); }

  bool as_bool() const { return std::get<bool>(v_); }
  std::uint64_t as_u64() const { return std::get<std::uint64_t>(v_); }
  std::int64_t as_i64() const { return std::get<std::int64_t>(v_); }
  double as_double() const { return std::get<double>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // Member of an object, or nullptr when this is no object or has no such key.
  const Value* find(std::string_view key) const;

  const Storage& storage() const { return v_; }
  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage v_;
};

// ---- describing records ---------------------------------------------------

namespace detail {
template <class M>
struct IsOptional : std::false_type {};
template <class M>
struct IsOptional<std::optional<M>> : std::true_type {};
}  // namespace detail

// omissible: an optional member that the writers leave out while it is absent, and that a
// positional form may leave off its end.  Members added to a record after its files were first
// written are of this kind, so that those files, and whatever is written back from them, stay as
// they were.  The positional form's expected length counts only the other members.
enum class Presence { required, optional, defaulted, omissible };

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  Presence presence;
  M (*make_default)() = nullptr;  // only for Presence::defaulted
  std::string_view alias{};       // a second key that matches this field; empty for none
};

template <class R, class M>
constexpr Field<R, M> required(std::string_view key, M R::*member) {
  return {key, member, Presence::required};
}
template <class R, class M>
constexpr Field<R, std::optional<M>> optional(std::string_view key, std::optional<M> R::*member) {
  return {key, member, Presence::optional};
}
template <class R, class M>
constexpr Field<R, std::optional<M>> omissible(std::string_view key, std::optional<M> R::*member) {
  return {key, member, Presence::omissible};
}
// The default maker may be a function or a lambda without captures.
template <class R, class M>
constexpr Field<R, M> defaulted(std::string_view key, M R::*member,
                                std::type_identity_t<M (*)()> make_default) {
  return {key, member, Presence::defaulted, make_default};
}
template <class R, class M>
constexpr Field<R, M> with_alias(Field<R, M> field, std::string_view alias) {
  field.alias = alias;
  return field;
}

// A field whose presence follows its member's type: an optional member may be missing or null, any
// other must be there.  The usual field; the makers above say it outright where a field differs.
template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
  return {key, member, detail::IsOptional<M>::value ? Presence::optional : Presence::required};
}

// A record's name (expected text "struct <name>") and its fields, in their written order.
template <class... F>
struct RecordTable {
  std::string_view name;
  std::tuple<F...> fields;
};
template <class... F>
constexpr RecordTable<F...> record(std::string_view name, F... fields) {
  return {name, std::tuple<F...>(fields...)};
}

// A record states its table once, inside its own struct, beside the members it names:
//   struct McSkin {
//     std::string url;
//     std::string variant;
//     static constexpr auto json_record() {
//       return json::record("McSkin", json::field("url", &McSkin::url), json::field("variant", ...));
//     }
//   };
// A member of a base struct may be named through the derived one (&Account::uuid).  A type that
// cannot carry the function specialises Record itself:
//   template <> struct json::Record<Greeting> {
//     static constexpr std::string_view name = "Greeting";
//     static constexpr auto fields = std::make_tuple(json::field("word", &Greeting::word), ...);
//   };
template <class T>
struct Record;

template <class T>
concept StatesItsRecord = requires {
  T::json_record();
};

template <StatesItsRecord T>
struct Record<T> {
  static constexpr auto table = T::json_record();
  static constexpr std::string_view name = table.name;
  static constexpr auto fields = table.fields;
};

// Specialise for each unit enumeration; the enum's values are 0..N-1 in the order of `names`:
//   template <> struct json::Enum<LoaderType> {
//     static constexpr std::array<std::string_view, 5> names = {"vanilla", ...};
//   };
template <class T>
struct Enum;

// ---- reading and writing ----------------------------------------------------

// Reader from JSON text (a file's content or a response body).  Errors carry the position suffix.
template <class T>
Result<T> from_text(std::string_view text);

// Reader from a generic value (command arguments).  Errors carry no position suffix.
template <class T>
Result<T> from_value(const Value& value);

// The text in double quotes, escaped the way error messages name an offending
// string (\" \\ \n \r \t \0, other control and invisible characters as \u{..}).
// Other messages that quote a text in this form use it too.
std::string debug_quoted(std::string_view text);

// The generic value of a parsed text; same as from_text<Value>.
Result<Value> parse(std::string_view text);

// The generic value a record (or any supported kind) writes as.
template <class T>
Value to_value(const T& value);

// Compact form: command results and request bodies.
template <class T>
std::string to_compact(const T& value);

// Pretty form: the program's files (two-space indent, no line feed at the end).
template <class T>
std::string to_pretty(const T& value);

}  // namespace fenro::json

#include "model/json_impl.h"  // IWYU pragma: export
