#pragma once
// The machinery behind model/json.h: the streaming reader over JSON text, the
// reader over a generic value and the writers, with one Codec per field kind.
// Included at the end of json.h; nothing here is meant to be used directly.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fenro::json::detail {

// ---- the reader over JSON text ---------------------------------------------

enum class Code : std::uint8_t {
  eof_list,
  eof_object,
  eof_string,
  eof_value,
  expected_colon,
  expected_list_comma_or_end,
  expected_object_comma_or_end,
  expected_ident,
  expected_value,
  invalid_escape,
  invalid_number,
  number_out_of_range,
  invalid_unicode,
  control_character,
  key_must_be_a_string,
  lone_leading_surrogate,
  trailing_comma,
  trailing_characters,
  unexpected_end_of_hex_escape,
  recursion_limit,
};

struct Number {
  enum Kind : std::uint8_t { u64, i64, f64 } kind = u64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// A cursor over the text with the error of the first failure.  Every reading
// function returns false once it failed; the error then stays as it is.
// Errors raised by a record or field reader (missing field, invalid type, ...)
// may be "pending": they take the position where the enclosing reader stops.
class TextReader {
 public:
  explicit TextReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  // Skips white space and gives the next byte, or -1 at the end.
  int peek_ws() {
    while (p_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        ++p_;
      } else {
        return c;
      }
    }
    return -1;
  }
  void eat() { ++p_; }

  // Errors; each returns false.
  bool fail_peek(Code code);  // just after the next byte (at the end: the end)
  bool fail_here(Code code);  // at the cursor
  bool fail_pending(std::string text);
  bool fail_at_cursor(std::string text);
  bool pending() const { return pending_; }
  void fix_position();  // gives a pending error the cursor's position

  // Scalars.  Each expects its first byte to be next (white space skipped).
  bool parse_ident(std::string_view rest);  // the first letter already eaten
  bool parse_number(Number& out);
  // After the opening quote was eaten: the decoded string, pointing into the
  // text when it holds no escape, else into the reader's scratch buffer.
  bool parse_string(std::string_view& out);
  // The error for a value of the wrong kind at the cursor (the scalar is read
  // so that it can be named and the position is after it).
  bool invalid_type(std::string_view expected);
  bool skip_value();
  bool parse_value(Value& out);

  // Nesting: called with '[' or '{' next, before eating it.
  bool enter() {
    if (--remaining_depth_ == 0) return fail_peek(Code::recursion_limit);
    return true;
  }
  void leave() { ++remaining_depth_; }

  // Element and member steps of arrays and objects.  next_element/next_key
  // give 1 for another element (key), 0 at the closing bracket (not eaten).
  int next_element(bool& first);
  int next_key(bool& first, std::string_view& key);
  bool object_colon();
  bool end_seq();
  bool end_map();
  // What end_seq and end_map consume before a pending error takes its place.
  void settle_seq();
  void settle_map();
  bool end();  // only white space may follow

  std::string error_text() const;

 private:
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  bool fail_at(Code code, std::size_t at);

  const char* begin_;
  const char* p_;
  const char* end_;
  // Text may nest 128 levels; the 129th opening bracket is refused.
  int remaining_depth_ = 129;
  std::string scratch_;
  std::string error_;
  std::size_t error_at_ = 0;
  bool pending_ = false;
};

// ---- naming offending values ------------------------------------------------

std::string format_double(double d);
std::string unexpected_name(const Value& v);
std::string unexpected_string(std::string_view s);
std::string invalid_type_text(std::string_view unexpected, std::string_view expected);
std::string invalid_value_text(std::string_view unexpected, std::string_view expected);
std::string unknown_variant_text(std::string_view name, const std::string_view* names, std::size_t count);

// ---- steps the codecs share ------------------------------------------------------

// The opening '[' or '{' of a list or map, eaten, one nesting level entered; else the error for
// the value there, named as `expected`.
bool open_bracket(TextReader& r, int bracket, std::string_view expected);
// A string value (pointing as TextReader::parse_string says); else the error for the value
// there, named as `expected`.
bool read_string(TextReader& r, std::string_view& out, std::string_view expected);

// ---- the writer ---------------------------------------------------------------

class Writer {
 public:
  explicit Writer(bool pretty) : pretty_(pretty) {}
  void null() { out_ += "null"; }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void u64(std::uint64_t n);
  void i64(std::int64_t n);
  void f64(double d);
  void string(std::string_view s);
  void begin_array() {
    out_ += '[';
    ++depth_;
  }
  void array_value(bool first) { separator(first); }
  void end_array(bool empty) { close(']', empty); }
  void begin_object() {
    out_ += '{';
    ++depth_;
  }
  void object_key(std::string_view key, bool first) {
    separator(first);
    string(key);
    out_ += pretty_ ? ": " : ":";
  }
  void end_object(bool empty) { close('}', empty); }
  std::string take() { return std::move(out_); }

 private:
  void separator(bool first);
  void close(char bracket, bool empty);

  std::string out_;
  bool pretty_;
  int depth_ = 0;
};

// ---- codecs: one per field kind ----------------------------------------------
// read_text(TextReader&, T&) -> bool       streaming reader over JSON text
// read_value(const Value&, T&, err) -> bool  reader over a generic value
// write(Writer&, const T&)                  compact and pretty writers
// to_value(const T&) -> Value

template <class T>
struct Codec;

template <class T>
concept IsRecord = requires {
  Record<T>::name;
  Record<T>::fields;
};
template <class T>
concept IsEnum = requires {
  Enum<T>::names;
};

template <>
struct Codec<std::string> {
  static bool read_text(TextReader& r, std::string& out);
  static bool read_value(const Value& v, std::string& out, std::string& err);
  static void write(Writer& w, const std::string& s) { w.string(s); }
  static Value to_value(const std::string& s) { return Value(s); }
};

template <>
struct Codec<std::uint32_t> {
  static bool read_text(TextReader& r, std::uint32_t& out);
  static bool read_value(const Value& v, std::uint32_t& out, std::string& err);
  static void write(Writer& w, std::uint32_t n) { w.u64(n); }
  static Value to_value(std::uint32_t n) { return Value(std::uint64_t{n}); }
};

template <>
struct Codec<std::uint64_t> {
  static bool read_text(TextReader& r, std::uint64_t& out);
  static bool read_value(const Value& v, std::uint64_t& out, std::string& err);
  static void write(Writer& w, std::uint64_t n) { w.u64(n); }
  static Value to_value(std::uint64_t n) { return Value(n); }
};

template <>
struct Codec<bool> {
  static bool read_text(TextReader& r, bool& out);
  static bool read_value(const Value& v, bool& out, std::string& err);
  static void write(Writer& w, bool b) { w.boolean(b); }
  static Value to_value(bool b) { return Value(b); }
};

template <>
struct Codec<Value> {
  static bool read_text(TextReader& r, Value& out) { return r.parse_value(out); }
  static bool read_value(const Value& v, Value& out, std::string&) {
    out = v;
    return true;
  }
  static void write(Writer& w, const Value& v);
  static Value to_value(const Value& v) { return v; }
};

template <class X>
struct Codec<std::optional<X>> {
  static bool read_text(TextReader& r, std::optional<X>& out) {
    if (r.peek_ws() == 'n') {
      r.eat();
      if (!r.parse_ident("ull")) return false;
      out.reset();
      return true;
    }
    return Codec<X>::read_text(r, out.emplace());
  }
  static bool read_value(const Value& v, std::optional<X>& out, std::string& err) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    return Codec<X>::read_value(v, out.emplace(), err);
  }
  static void write(Writer& w, const std::optional<X>& o) {
    if (o) {
      Codec<X>::write(w, *o);
    } else {
      w.null();
    }
  }
  static Value to_value(const std::optional<X>& o) { return o ? Codec<X>::to_value(*o) : Value(); }
};

template <class X>
struct Codec<std::vector<X>> {
  static bool read_text(TextReader& r, std::vector<X>& out) {
    if (!open_bracket(r, '[', "a sequence")) return false;
    out.clear();
    bool first = true;
    for (;;) {
      const int more = r.next_element(first);
      if (more < 0) return false;
      if (more == 0) break;
      if (!Codec<X>::read_text(r, out.emplace_back())) return false;
    }
    r.leave();
    return r.end_seq();
  }
  static bool read_value(const Value& v, std::vector<X>& out, std::string& err) {
    if (!v.is_array()) {
      err = invalid_type_text(unexpected_name(v), "a sequence");
      return false;
    }
    const Array& array = v.as_array();
    out.clear();
    out.reserve(array.size());
    for (const Value& element : array) {
      if (!Codec<X>::read_value(element, out.emplace_back(), err)) return false;
    }
    return true;
  }
  static void write(Writer& w, const std::vector<X>& list) {
    w.begin_array();
    bool first = true;
    for (const X& element : list) {
      w.array_value(first);
      first = false;
      Codec<X>::write(w, element);
    }
    w.end_array(list.empty());
  }
  static Value to_value(const std::vector<X>& list) {
    Array array;
    array.reserve(list.size());
    for (const X& element : list) array.push_back(Codec<X>::to_value(element));
    return Value(std::move(array));
  }
};

// Maps from text: a repeated key keeps its last value.  std::map and
// std::unordered_map share the code.
template <class MapT>
struct MapCodec {
  using X = typename MapT::mapped_type;
  static bool read_text(TextReader& r, MapT& out) {
    if (!open_bracket(r, '{', "a map")) return false;
    out.clear();
    bool first = true;
    for (;;) {
      std::string_view key_view;
      const int more = r.next_key(first, key_view);
      if (more < 0) return false;
      if (more == 0) break;
      // Documents usually list their keys in order: hinting at the end makes
      // each insertion one comparison instead of a walk down the tree.
      const std::size_t before = out.size();
      const auto it = out.try_emplace(out.end(), std::string(key_view));
      if (out.size() == before) it->second = X{};  // a repeated key keeps its last value
      if (!r.object_colon() || !Codec<X>::read_text(r, it->second)) return false;
    }
    r.leave();
    return r.end_map();
  }
  static bool read_value(const Value& v, MapT& out, std::string& err) {
    if (!v.is_object()) {
      err = invalid_type_text(unexpected_name(v), "a map");
      return false;
    }
    out.clear();
    for (const auto& [key, member] : v.as_object()) {
      X value{};
      if (!Codec<X>::read_value(member, value, err)) return false;
      out.insert_or_assign(key, std::move(value));
    }
    return true;
  }
  static void write(Writer& w, const MapT& map) {
    w.begin_object();
    bool first = true;
    if constexpr (std::is_same_v<MapT, std::map<std::string, X>>) {
      for (const auto& [key, value] : map) {
        w.object_key(key, first);
        first = false;
        Codec<X>::write(w, value);
      }
    } else {
      // Sorted, so that the same map always writes the same text.
      std::vector<const typename MapT::value_type*> entries;
      entries.reserve(map.size());
      for (const auto& entry : map) entries.push_back(&entry);
      std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
      for (const auto* entry : entries) {
        w.object_key(entry->first, first);
        first = false;
        Codec<X>::write(w, entry->second);
      }
    }
    w.end_object(map.empty());
  }
  static Value to_value(const MapT& map) {
    Object object;
    for (const auto& [key, value] : map) object.insert_or_assign(key, Codec<X>::to_value(value));
    return Value(std::move(object));
  }
};

template <class X>
struct Codec<std::map<std::string, X>> : MapCodec<std::map<std::string, X>> {};
template <class X>
struct Codec<std::unordered_map<std::string, X>> : MapCodec<std::unordered_map<std::string, X>> {};

// ---- unit enumerations ------------------------------------------------------

template <class T>
requires IsEnum<T>
struct Codec<T> {
  static constexpr const auto& names = Enum<T>::names;

  static std::string unknown(std::string_view name) {
    return unknown_variant_text(name, names.data(), names.size());
  }
  static bool lookup(std::string_view name, T& out) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) {
        out = static_cast<T>(i);
        return true;
      }
    }
    return false;
  }
  // The variant's name: a string, positioned just after it.
  static bool read_identifier(TextReader& r, T& out) {
    std::string_view name;
    if (!read_string(r, name, "variant identifier")) return false;
    if (!lookup(name, out)) return r.fail_at_cursor(unknown(name));
    return true;
  }
  static bool read_text(TextReader& r, T& out) {
    const int c = r.peek_ws();
    if (c == '"') return read_identifier(r, out);
    if (c < 0) return r.fail_peek(Code::eof_value);
    if (c != '{') return r.fail_peek(Code::expected_value);
    // {"name": null}
    if (!r.enter()) return false;
    r.eat();
    if (!read_identifier(r, out)) return false;
    if (!r.object_colon()) return false;
    const int v = r.peek_ws();
    if (v < 0) return r.fail_peek(Code::eof_value);
    if (v != 'n') return r.invalid_type("unit");
    r.eat();
    if (!r.parse_ident("ull")) return false;
    r.leave();
    const int close = r.peek_ws();
    if (close == '}') {
      r.eat();
      return true;
    }
    return r.fail_here(close < 0 ? Code::eof_object : Code::expected_value);
  }
  static bool read_value(const Value& v, T& out, std::string& err) {
    if (v.is_string()) {
      if (lookup(v.as_string(), out)) return true;
      err = unknown(v.as_string());
      return false;
    }
    if (!v.is_object()) {
      err = invalid_type_text(unexpected_name(v), "string or map");
      return false;
    }
    const Object& object = v.as_object();
    if (object.size() != 1) {
      err = invalid_value_text("map", "map with a single key");
      return false;
    }
    const auto& [name, unit] = *object.begin();
    if (!lookup(name, out)) {
      err = unknown(name);
      return false;
    }
    if (!unit.is_null()) {
      err = invalid_type_text(unexpected_name(unit), "unit");
      return false;
    }
    return true;
  }
  static void write(Writer& w, T value) { w.string(names[static_cast<std::size_t>(value)]); }
  static Value to_value(T value) { return Value(names[static_cast<std::size_t>(value)]); }
};

// ---- records ------------------------------------------------------------------

template <class F>
struct FieldKind;
template <class R, class M>
struct FieldKind<Field<R, M>> {
  using type = M;
};
template <class T>
using FieldTuple = std::remove_cvref_t<decltype(Record<T>::fields)>;

template <class T>
requires IsRecord<T>
struct Codec<T> {
  static constexpr std::size_t count = std::tuple_size_v<FieldTuple<T>>;
  using Indices = std::make_index_sequence<count>;

  static std::string expected() { return "struct " + std::string(Record<T>::name); }
  // The members a positional form must hold: every one but the omissible ones.
  static constexpr std::size_t positional_count() { return positional_count_in(Indices{}); }
  template <std::size_t... I>
  static constexpr std::size_t positional_count_in(std::index_sequence<I...>) {
    return ((std::get<I>(Record<T>::fields).presence == Presence::omissible ? 0 : 1) + ... + 0);
  }
  static std::string positional_expected() {
    constexpr std::size_t n = positional_count();
    return "struct " + std::string(Record<T>::name) + " with " + std::to_string(n) +
           (n == 1 ? " element" : " elements");
  }

  template <std::size_t I>
  static constexpr const auto& field() {
    return std::get<I>(Record<T>::fields);
  }
  template <std::size_t I>
  using Member = typename FieldKind<std::tuple_element_t<I, FieldTuple<T>>>::type;

  // The index of the field a key names, or count.
  static std::size_t find(std::string_view key) { return find_in(key, Indices{}); }
  template <std::size_t... I>
  static std::size_t find_in(std::string_view key, std::index_sequence<I...>) {
    std::size_t found = count;
    (void)((key == field<I>().key || (!field<I>().alias.empty() && key == field<I>().alias)
                ? (found = I, true)
                : false) ||
           ...);
    return found;
  }

  // Fields not given: the first required one missing is the error; the
  // others take their default or stay absent.
  template <std::size_t I>
  static bool settle_one(T& out, bool given, std::string& missing) {
    if (given) return true;
    constexpr const auto& f = field<I>();
    if (take_default<I>(out)) return true;
    if constexpr (IsOptional<Member<I>>::value) {
      (out.*(f.member)).reset();
      return true;
    } else {
      missing = "missing field `" + std::string(f.key) + "`";
      return false;
    }
  }
  // A defaulted field's default, when it has one; an omissible field is absent.
  template <std::size_t I>
  static bool take_default(T& out) {
    constexpr const auto& f = field<I>();
    if constexpr (f.presence == Presence::defaulted) {
      if (f.make_default != nullptr) {
        out.*(f.member) = f.make_default();
        return true;
      }
    } else if constexpr (f.presence == Presence::omissible) {
      (out.*(f.member)).reset();
      return true;
    }
    return false;
  }
  template <std::size_t... I>
  static bool settle(T& out, const std::array<bool, count>& given, std::string& missing,
                     std::index_sequence<I...>) {
    return (settle_one<I>(out, given[I], missing) && ...);
  }

  // ---- from JSON text ----

  template <std::size_t... I>
  static bool read_field_text(TextReader& r, T& out, std::size_t index, std::index_sequence<I...>) {
    bool ok = true;
    (void)((index == I ? (ok = Codec<Member<I>>::read_text(r, out.*(field<I>().member)), true) : false) ||
           ...);
    return ok;
  }

  static bool read_object_text(TextReader& r, T& out) {
    std::array<bool, count> given{};
    bool first = true;
    for (;;) {
      std::string_view key;
      const int more = r.next_key(first, key);
      if (more < 0) return false;
      if (more == 0) break;
      const std::size_t index = find(key);
      if (index == count) {
        if (!r.object_colon() || !r.skip_value()) return false;
        continue;
      }
      if (given[index]) {
        r.fail_pending("duplicate field `" + std::string(key_of(index)) + "`");
        r.settle_map();
        r.fix_position();
        return false;
      }
      given[index] = true;
      if (!r.object_colon() || !read_field_text(r, out, index, Indices{})) return false;
    }
    std::string missing;
    if (!settle(out, given, missing, Indices{})) {
      r.fail_pending(std::move(missing));
      r.settle_map();
      r.fix_position();
      return false;
    }
    return r.end_map();
  }

  template <std::size_t I>
  static bool read_element_text(TextReader& r, T& out, bool& first, bool& ended, std::string& short_by) {
    constexpr const auto& f = field<I>();
    if (!ended) {
      const int more = r.next_element(first);
      if (more < 0) return false;
      if (more == 1) return Codec<Member<I>>::read_text(r, out.*(f.member));
      ended = true;
    }
    if (take_default<I>(out)) return true;
    short_by = "invalid length " + std::to_string(I) + ", expected " + positional_expected();
    return false;
  }
  template <std::size_t... I>
  static bool read_elements_text(TextReader& r, T& out, std::string& short_by, std::index_sequence<I...>) {
    bool first = true;
    bool ended = false;
    return (read_element_text<I>(r, out, first, ended, short_by) && ...);
  }

  static bool read_text(TextReader& r, T& out) {
    const int c = r.peek_ws();
    if (c < 0) return r.fail_peek(Code::eof_value);
    if (c == '{') {
      if (!r.enter()) return false;
      r.eat();
      const bool ok = read_object_text(r, out);
      r.leave();
      return ok;
    }
    if (c == '[') {
      if (!r.enter()) return false;
      r.eat();
      std::string short_by;
      if (!read_elements_text(r, out, short_by, Indices{})) {
        if (!short_by.empty()) {
          r.fail_pending(std::move(short_by));
          r.settle_seq();
          r.fix_position();
        }
        return false;
      }
      r.leave();
      return r.end_seq();
    }
    return r.invalid_type(expected());
  }

  // ---- from a generic value ----

  template <std::size_t... I>
  static bool read_field_value(const Value& v, T& out, std::size_t index, std::string& err,
                               std::index_sequence<I...>) {
    bool ok = true;
    (void)((index == I ? (ok = Codec<Member<I>>::read_value(v, out.*(field<I>().member), err), true)
                       : false) ||
           ...);
    return ok;
  }

  template <std::size_t I>
  static bool read_element_value(const Array& array, T& out, std::string& err) {
    constexpr const auto& f = field<I>();
    if (I < array.size()) return Codec<Member<I>>::read_value(array[I], out.*(f.member), err);
    if (take_default<I>(out)) return true;
    err = "invalid length " + std::to_string(I) + ", expected " + positional_expected();
    return false;
  }
  template <std::size_t... I>
  static bool read_elements_value(const Array& array, T& out, std::string& err, std::index_sequence<I...>) {
    return (read_element_value<I>(array, out, err) && ...);
  }

  static bool read_value(const Value& v, T& out, std::string& err) {
    if (v.is_object()) {
      std::array<bool, count> given{};
      for (const auto& [key, member] : v.as_object()) {
        const std::size_t index = find(key);
        if (index == count) continue;
        if (given[index]) {
          err = "duplicate field `" + std::string(key_of(index)) + "`";
          return false;
        }
        given[index] = true;
        if (!read_field_value(member, out, index, err, Indices{})) return false;
      }
      return settle(out, given, err, Indices{});
    }
    if (v.is_array()) {
      const Array& array = v.as_array();
      if (!read_elements_value(array, out, err, Indices{})) return false;
      if (array.size() > count) {
        err = "invalid length " + std::to_string(array.size()) + ", expected fewer elements in array";
        return false;
      }
      return true;
    }
    err = invalid_type_text(unexpected_name(v), expected());
    return false;
  }

  // ---- writing ----

  static std::string_view key_of(std::size_t index) { return key_of_in(index, Indices{}); }
  template <std::size_t... I>
  static std::string_view key_of_in(std::size_t index, std::index_sequence<I...>) {
    std::string_view key;
    (void)((index == I ? (key = field<I>().key, true) : false) || ...);
    return key;
  }

  // Whether the writers leave the field out: an omissible one that is absent.
  template <std::size_t I>
  static bool left_out(const T& value) {
    if constexpr (field<I>().presence == Presence::omissible) {
      return !(value.*(field<I>().member)).has_value();
    } else {
      return false;
    }
  }
  template <std::size_t I>
  static void write_field(Writer& w, const T& value, bool& first) {
    if (left_out<I>(value)) return;
    w.object_key(field<I>().key, first);
    first = false;
    Codec<Member<I>>::write(w, value.*(field<I>().member));
  }
  template <std::size_t... I>
  static void write_fields(Writer& w, const T& value, bool& first, std::index_sequence<I...>) {
    (write_field<I>(w, value, first), ...);
  }
  static void write(Writer& w, const T& value) {
    w.begin_object();
    bool first = true;
    write_fields(w, value, first, Indices{});
    w.end_object(first);
  }
  template <std::size_t I>
  static void field_to_value(Object& object, const T& value) {
    if (left_out<I>(value)) return;
    object.insert_or_assign(std::string(field<I>().key),
                            Codec<Member<I>>::to_value(value.*(field<I>().member)));
  }
  template <std::size_t... I>
  static void fields_to_value(Object& object, const T& value, std::index_sequence<I...>) {
    (field_to_value<I>(object, value), ...);
  }
  static Value to_value(const T& value) {
    Object object;
    fields_to_value(object, value, Indices{});
    return Value(std::move(object));
  }
};

}  // namespace fenro::json::detail

namespace fenro::json {

template <class T>
Result<T> from_text(std::string_view text) {
  detail::TextReader reader(text);
  Result<T> result{T{}};  // read in place: no move of a large record afterwards
  if (!detail::Codec<T>::read_text(reader, result.value()) || !reader.end()) return err(reader.error_text());
  return result;
}

template <class T>
Result<T> from_value(const Value& value) {
  Result<T> result{T{}};
  std::string error;
  if (!detail::Codec<T>::read_value(value, result.value(), error)) return err(std::move(error));
  return result;
}

template <class T>
Value to_value(const T& value) {
  return detail::Codec<T>::to_value(value);
}

template <class T>
std::string to_compact(const T& value) {
  detail::Writer writer(false);
  detail::Codec<T>::write(writer, value);
  return writer.take();
}

template <class T>
std::string to_pretty(const T& value) {
  detail::Writer writer(true);
  detail::Codec<T>::write(writer, value);
  return writer.take();
}

}  // namespace fenro::json
