/*
 * Checks the JSON library from its public calls: reading text into records, reading generic values
 * into records, and writing both back. Small records and enumerations with their field tables come
 * first, then two helpers that turn a read into its error text or "ok", then the tests grouped by
 * subject. Most tests run a table of inputs and compare whole messages, including line and column
 * for text. Reads from a generic value go through json::parse first, and their messages carry no
 * position. The tests share no state, so their order does not matter.
 */
#include "model/json.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

namespace fenro {
namespace {

// Small records of every field kind, standing in for the program's own.
enum class Kind { vanilla, fabric, forge };
// Two names and a single name have their own wording in the unknown variant message, so each count
// needs an enumeration.
enum class Pair { left, right };
enum class Lone { only };

// The members stand in the same order as in the field table below, because the tests fill records
// by position. The two integer widths let the u32 and u64 limits be tested side by side.
struct Item {
  std::string id;
  std::optional<std::string> note;
  std::uint32_t count = 0;
  std::uint64_t total = 0;
  bool on = false;
  friend bool operator==(const Item&, const Item&) = default;
};

// With a single field, the length message must say "1 element" and not "1 elements".
struct Single {
  std::string x;
  friend bool operator==(const Single&, const Single&) = default;
};

// The defaulted member sits between two required ones, so a positional list can end before it and
// still miss a later field.
struct WithDefault {
  std::string a;
  std::string d;
  bool b = false;
  friend bool operator==(const WithDefault&, const WithDefault&) = default;
};

// Its first field can be read under two names. The second field shows that the rest of the record
// is not affected.
struct Aliased {
  std::string uri;
  std::uint64_t n = 0;
  friend bool operator==(const Aliased&, const Aliased&) = default;
};

// Combines a default with an optional type, where a missing member and a null member must give
// different results.
struct OptionalDefault {
  std::optional<std::string> v;
  friend bool operator==(const OptionalDefault&, const OptionalDefault&) = default;
};
// Holds two optional members that are written differently while absent: b as null, later not at
// all.
struct Grown {
  std::string a;
  std::optional<std::string> b;
  std::optional<std::uint64_t> later;
  friend bool operator==(const Grown&, const Grown&) = default;
};

struct Example {
  std::string a;
  std::optional<std::string> b;
  friend bool operator==(const Example&, const Example&) = default;
};

// Puts an enumeration, a list of records, a map of records and a list of generic values into one
// record, to test nesting.
struct Holder {
  Kind kind = Kind::vanilla;
  std::vector<Item> items;
  std::map<std::string, Single> by_name;
  std::optional<std::vector<json::Value>> args;
  friend bool operator==(const Holder&, const Holder&) = default;
};

}  // namespace

// The tables specialise templates of fenro::json, so they have to stand outside the unnamed
// namespace, which is closed above and opened again below.
template <>
struct json::Enum<Kind> {
  // A name belongs to the enumerator with the same index: "forge" is at index 2, the value of
  // Kind::forge. Reordering only one of the two lists would make names read as the wrong value.
  static constexpr std::array<std::string_view, 3> names = {"vanilla", "fabric", "forge"};
};
template <>
struct json::Enum<Pair> {
  static constexpr std::array<std::string_view, 2> names = {"left", "right"};
};
template <>
struct json::Enum<Lone> {
  static constexpr std::array<std::string_view, 1> names = {"only"};
};
// The order of this table is the order in which members are written and the order of elements in
// the positional form. It also decides which missing field is named first.
template <>
struct json::Record<Item> {
  static constexpr std::string_view name = "Item";
  static constexpr auto fields =
      std::make_tuple(json::required("id", &Item::id), json::optional("note", &Item::note),
                      json::required("count", &Item::count), json::required("total", &Item::total),
                      json::required("on", &Item::on));
};
template <>
struct json::Record<Single> {
  static constexpr std::string_view name = "Single";
  static constexpr auto fields = std::make_tuple(json::required("x", &Single::x));
};
// The default is given as a function that builds the value when the field is missing.
template <>
struct json::Record<WithDefault> {
  static constexpr std::string_view name = "WithDefault";
  static constexpr auto fields =
      std::make_tuple(json::required("a", &WithDefault::a),
                      json::defaulted("d", &WithDefault::d, [] { return std::string("dflt"); }),
                      json::required("b", &WithDefault::b));
};
// The alias counts only when reading. Output and error texts use the first name.
template <>
struct json::Record<Aliased> {
  static constexpr std::string_view name = "Aliased";
  static constexpr auto fields = std::make_tuple(
      json::with_alias(json::required("uri", &Aliased::uri), "url"), json::required("n", &Aliased::n));
};
// The default is "z" and not an empty optional, so that a test can tell a missing member from a
// null one.
template <>
struct json::Record<OptionalDefault> {
  static constexpr std::string_view name = "OptionalDefault";
  static constexpr auto fields = std::make_tuple(
      json::defaulted("v", &OptionalDefault::v, [] { return std::optional<std::string>("z"); }));
};
// The omissible field comes last, so older positional lists that end before it can still be read.
template <>
struct json::Record<Grown> {
  static constexpr std::string_view name = "Grown";
  static constexpr auto fields =
      std::make_tuple(json::required("a", &Grown::a), json::optional("b", &Grown::b),
                      json::omissible("later", &Grown::later));
};
template <>
struct json::Record<Example> {
  static constexpr std::string_view name = "Example";
  static constexpr auto fields =
      std::make_tuple(json::required("a", &Example::a), json::optional("b", &Example::b));
};
template <>
struct json::Record<Holder> {
  static constexpr std::string_view name = "Holder";
  static constexpr auto fields =
      std::make_tuple(json::required("kind", &Holder::kind), json::required("items", &Holder::items),
                      json::required("by_name", &Holder::by_name), json::optional("args", &Holder::args));
};

namespace {

using json::Array;
using json::Object;
using json::Value;
using NameMap = std::map<std::string, Single>;

// The error text of reading `text` as T, or "ok".
template <class T>
std::string text_error(std::string_view text) {
  // Success gives "ok", so one comparison shows both that a read failed and why. An input that is
  // wrongly accepted shows up as a difference too.
  auto result = json::from_text<T>(text);
  return result.ok() ? "ok" : result.error();
}

template <class T>
std::string value_error(std::string_view text) {
  // The text becomes a generic value first, and only the second step is under test. The prefix
  // marks a mistake in the test's own input, so it cannot pass for an expected error.
  auto value = json::parse(text);
  if (!value.ok()) return "bad test input: " + value.error();
  auto result = json::from_value<T>(*value);
  return result.ok() ? "ok" : result.error();
}

struct ErrorCase {
  std::string text;
  std::string error;
};

// All rows of a table share one expectation line, so the input is printed to show which row
// failed.
std::string print(const ErrorCase& c) { return "input: " + c.text; }

// ---- syntax -------------------------------------------------------------------

TEST(JsonSyntax, EachErrorWithItsPosition) {
  const std::vector<ErrorCase> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
      {"\"\\ud800\\", "EOF while parsing a string at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[trUe]", "expected ident at line 1 column 4"},
      {"<html>", "expected value at line 1 column 1"},
      {"[1,}", "expected value at line 1 column 4"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"[-01]", "invalid number at line 1 column 4"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ea", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1.5e309]", "number out of range at line 1 column 9"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"a\xc3(\"", "invalid unicode code point at line 1 column 5"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1, \n ]", "trailing comma at line 2 column 2"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
      {"{\"a\":\r\n\t?}", "expected value at line 2 column 2"},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(text_error<Value>(c.text), c.error) << print(c);
  }
}

TEST(JsonSyntax, WhiteSpaceIsOnlySpaceTabLineFeedAndCarriageReturn) {
  // The four kinds are placed before, inside and after the value, since each place is skipped by a
  // different call.
  EXPECT_EQ(text_error<Value>(" \t\r\n[ 1 ,\t2 ]\r\n "), "ok");
  // A form feed is white space to isspace but not to JSON, so it counts as the first byte of a
  // value.
  EXPECT_EQ(text_error<Value>("\f1"), "expected value at line 1 column 1");
  // The number ends before the vertical tab, which is then left over after the whole value.
  EXPECT_EQ(text_error<Value>("1\v"), "trailing characters at line 1 column 2");
}

TEST(JsonSyntax, NestingDeeperThan128IsRefused) {
  // Exactly 128 open brackets are still accepted. This pins the limit from below, and the next
  // case pins it from above.
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(text_error<Value>(ok), "ok");
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  // The 129th bracket is the one refused, so the column equals its number.
  EXPECT_EQ(text_error<Value>(deep), "recursion limit exceeded at line 1 column 129");
  std::string objects;
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  // Each level takes five bytes, so 128 levels fill 640 and the next brace is at column 641. The
  // text has no closing braces, but the depth error comes first.
  EXPECT_EQ(text_error<Value>(objects), "recursion limit exceeded at line 1 column 641");
  // Deep text inside a skipped member is refused too; nothing deep reaches the stack.
  EXPECT_EQ(text_error<Single>("{\"y\":" + std::string(100000, '[')),
            "recursion limit exceeded at line 1 column 133");
}

// ---- the generic value ---------------------------------------------------------

TEST(JsonValue, NumbersKeepTheirKind) {
  struct Case {
    std::string text;
    Value value;
  };
  // Many rows sit on a border. 18446744073709551615 is the last u64 and the next integer is a
  // double; -9223372036854775808 is the last i64. 2.5e-3 takes the short exact path, while the 20
  // digits after the point in the last row do not fit the significand and go to from_chars.
  // Numbers too small for a double become a zero with their sign.
  const std::vector<Case> cases = {
      {"0", Value(std::uint64_t{0})},
      {"18446744073709551615", Value(std::numeric_limits<std::uint64_t>::max())},
      {"18446744073709551616", Value(18446744073709551616.0)},
      {"-1", Value(std::int64_t{-1})},
      {"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min())},
      {"-9223372036854775809", Value(-9223372036854775809.0)},
      {"-0", Value(-0.0)},
      {"1.0", Value(1.0)},
      {"1e2", Value(100.0)},
      {"1E+2", Value(100.0)},
      {"2.5e-3", Value(0.0025)},
      {"0.1", Value(0.1)},
      {"123456789012345678901234567890", Value(1.2345678901234568e29)},
      {"1e-400", Value(0.0)},
      {"-1e-400", Value(-0.0)},
      {"4.9406564584124654e-324", Value(4.9406564584124654e-324)},
      {"1.7976931348623157e308", Value(1.7976931348623157e308)},
      {"0.30000000000000004441", Value(0.30000000000000004)},
  };
  for (const Case& c : cases) {
    auto parsed = json::parse(c.text);
    // Stops the test here, since the lines below use the parsed value.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    // Compares which alternative is stored as well as the value itself, so an integer where a
    // double is expected is caught.
    EXPECT_EQ(parsed->storage().index(), c.value.storage().index()) << c.text;
    EXPECT_EQ(*parsed, c.value) << c.text;
  }
  // -0.0 == 0.0 holds for doubles, so only the sign bit proves that the minus sign was kept.
  EXPECT_TRUE(std::signbit(json::parse("-0")->as_double()));
}

TEST(JsonValue, ObjectsAreSortedAndKeepTheLastOfARepeatedKey) {
  auto v = json::parse(R"({"b":1,"a":2,"b":3,"\u00e9":4,"Z":5})");
  ASSERT_TRUE(v.ok());
  // Keys sort by their bytes: Z is 0x5A, a is 0x61, and é starts with 0xC3, so it comes last.
  EXPECT_EQ(json::to_compact(*v), "{\"Z\":5,\"a\":2,\"b\":3,\"\xc3\xa9\":4}");
  ASSERT_NE(v->find("b"), nullptr);
  EXPECT_EQ(*v->find("b"), Value(3));
  // find returns null for a key that is not there and, on the next line, for a value that is not
  // an object at all.
  EXPECT_EQ(v->find("c"), nullptr);
  EXPECT_EQ(Value(1).find("a"), nullptr);
}

TEST(JsonValue, StringsDecodeEscapesAndSurrogatePairs) {
  // The hex digits use both letter cases, and the last escape is a surrogate pair. The third
  // string has no escapes, so it takes the path that does not copy.
  auto v = json::parse(R"(["a\"b\\c\/d\b\f\n\r\t", "\u0069\u00e9\u20AC\ud83d\ude00", "plain ünïcödé"])");
  ASSERT_TRUE(v.ok()) << v.error();
  const Array& a = v->as_array();
  EXPECT_EQ(a[0].as_string(), "a\"b\\c/d\b\f\n\r\t");
  // The pair D83D DE00 must give one sequence of four bytes and not two of three.
  EXPECT_EQ(a[1].as_string(), "i\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(a[2].as_string(), "plain ünïcödé");
  // Long strings cross the word-at-a-time scan with quotes, control bytes and
  // multi-byte characters at every offset.
  std::string long_text;
  // The run of x grows from 0 to 10 and starts over, which moves the special characters to
  // different places within the eight-byte steps of the scan.
  for (int i = 0; i < 40; ++i) long_text += std::string(static_cast<std::size_t>(i % 11), 'x') + "\"é\n€😀\\";
  // The writer supplies the escapes, so this also checks that reading and writing agree.
  auto round = json::parse(json::to_compact(Value(long_text)));
  ASSERT_TRUE(round.ok()) << round.error();
  EXPECT_EQ(round->as_string(), long_text);
  // The sequence E2 82 lacks its third byte. The opening quote, 21 letters, two broken bytes and
  // 13 letters make 37, so the closing quote, where the error is reported, is at column 38.
  const std::string broken = "\"" + std::string(21, 'x') + "\xe2\x82" + std::string(13, 'y') + "\"";
  EXPECT_EQ(text_error<Value>(broken), "invalid unicode code point at line 1 column 38");
}

// ---- writing --------------------------------------------------------------------

TEST(JsonWrite, StringsEscapeOnlyQuoteBackslashAndControlBytes) {
  EXPECT_EQ(json::to_compact(Value("q\"b\\t\tc\x01\x1f\x7f/é\b\f\n\r")),
            "\"q\\\"b\\\\t\\tc\\u0001\\u001f\x7f/é\\b\\f\\n\\r\"");
  // The length is passed because the constructor from a plain literal would stop at the zero byte.
  EXPECT_EQ(json::to_compact(Value(std::string("a\0b", 3))), "\"a\\u0000b\"");
}

TEST(JsonWrite, DoublesAreShortestWithPointZero) {
  // The rows fix where the layout changes: 1e15 is written out and 1e16 uses an exponent, 1e-5 is
  // written out and 1e-6 is not. Whole numbers in plain form get .0, so they read back as doubles.
  // 0.1 + 0.2 needs all 17 digits to read back the same.
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {0.35, "0.35"},
      {1.5, "1.5"},
      {100.0, "100.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {1.25e-7, "1.25e-7"},
      {123456.789, "123456.789"},
      {1.8446744073709552e19, "1.8446744073709552e19"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  // The pairs are printed by their expected text, which names the row that failed.
  for (const auto& [d, text] : cases) EXPECT_EQ(json::to_compact(Value(d)), text) << text;
}

TEST(JsonWrite, CompactAndPrettyLayout) {
  const std::vector<Single> empty;
  EXPECT_EQ(json::to_compact(empty), "[]");
  // Empty lists and objects stay on one line in the pretty form too, with nothing between the
  // brackets.
  EXPECT_EQ(json::to_pretty(empty), "[]");
  EXPECT_EQ(json::to_pretty(Value(Object{})), "{}");

  Item item{"x", std::nullopt, 1, 2, true};
  // Members come in the order of the field table, and an absent optional is written as null.
  EXPECT_EQ(json::to_compact(item), R"({"id":"x","note":null,"count":1,"total":2,"on":true})");
  // Each level is indented by two spaces, and there is no line feed after the last bracket.
  EXPECT_EQ(json::to_pretty(std::vector<Single>{{"x"}}), "[\n  {\n    \"x\": \"x\"\n  }\n]");

  // The empty items list and the empty array inside args check that the short form also holds
  // inside an indented document.
  Holder holder{Kind::forge, {}, {{"k", {"v"}}}, std::vector<Value>{Value(Array{}), Value(1.0)}};
  EXPECT_EQ(json::to_pretty(holder),
            "{\n"
            "  \"kind\": \"forge\",\n"
            "  \"items\": [],\n"
            "  \"by_name\": {\n"
            "    \"k\": {\n"
            "      \"x\": \"v\"\n"
            "    }\n"
            "  },\n"
            "  \"args\": [\n"
            "    [],\n"
            "    1.0\n"
            "  ]\n"
            "}");
  // The same record without any white space, so the two layouts can differ only in their spacing.
  EXPECT_EQ(json::to_compact(holder),
            R"({"kind":"forge","items":[],"by_name":{"k":{"x":"v"}},"args":[[],1.0]})");
}

TEST(JsonWrite, TheDocumentedExamples) {
  // The optional member is left empty to show that it still appears, as null.
  const Example example{"x", std::nullopt};
  EXPECT_EQ(json::to_compact(example), R"({"a":"x","b":null})");
  EXPECT_EQ(json::to_pretty(std::vector<Example>{example}),
            "[\n"
            "  {\n"
            "    \"a\": \"x\",\n"
            "    \"b\": null\n"
            "  }\n"
            "]");
  // What is written reads back as the same record, in both forms.
  EXPECT_EQ(json::from_text<std::vector<Example>>(json::to_pretty(std::vector<Example>{example})).value(),
            std::vector<Example>{example});
  // Holds each kind of character the writer treats in its own way: a quote, a backslash, a tab,
  // another control byte and a two-byte character.
  const Example full{"q\"\\\t\x01\xc3\xa9", "b"};
  EXPECT_EQ(json::to_compact(full), "{\"a\":\"q\\\"\\\\\\t\\u0001\xc3\xa9\",\"b\":\"b\"}");
  EXPECT_EQ(json::from_text<Example>(json::to_compact(full)).value(), full);
}

TEST(JsonWrite, IntegersAtTheirLimits) {
  // Both integers are the largest of their type. If the u64 passed through a double on the way, it
  // would be rounded and the comparisons below would fail.
  const Item item{"", std::nullopt, 4294967295u, 18446744073709551615u, false};
  EXPECT_EQ(json::to_compact(item),
            R"({"id":"","note":null,"count":4294967295,"total":18446744073709551615,"on":false})");
  EXPECT_EQ(json::from_text<Item>(json::to_compact(item)).value(), item);
  // Repeats the round trip through the generic value, which stores numbers by another route than
  // text does.
  EXPECT_EQ(json::from_value<Item>(json::to_value(item)).value(), item);
  // The smallest int64 has no positive counterpart, so a writer that simply negates it would fail
  // here.
  EXPECT_EQ(json::to_compact(Value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
}

TEST(JsonWrite, ToValueMirrorsTheRecord) {
  const Item item{"x", "n", 1, 2, false};
  const Value v = json::to_value(item);
  // The generic object sorts its keys, so count comes before id, unlike in text written straight
  // from the record.
  EXPECT_EQ(json::to_compact(v), R"({"count":1,"id":"x","note":"n","on":false,"total":2})");
  // Reading matches members by name, so the changed order does no harm.
  EXPECT_EQ(json::from_value<Item>(v).value(), item);
}

// ---- records from text ------------------------------------------------------------

TEST(JsonRecordText, ObjectAndPositionalFormsRead) {
  // The readings below must give this same record, so any difference comes from the form of the
  // input.
  const Item expected{"x", std::nullopt, 7, 8, true};
  // The members come in another order and note is missing, which an optional field allows.
  EXPECT_EQ(json::from_text<Item>(R"({"on":true,"total":8,"count":7,"id":"x"})").value(), expected);
  EXPECT_EQ(json::from_text<Item>(R"({"id":"x","note":null,"count":7,"total":8,"on":true})").value(),
            expected);
  // In the positional form the elements follow the field table, and null fills the optional place.
  EXPECT_EQ(json::from_text<Item>(R"(["x",null,7,8,true])").value(), expected);
  // White space is allowed around each element and after the closing bracket.
  EXPECT_EQ(json::from_text<Item>(" [ \"x\" , null , 7 , 8 , true ] \n\n").value(), expected);
  // An extra key of any shape is skipped; a key in another letter case is just another key.
  EXPECT_EQ(
      json::from_text<Item>(
          R"({"ID":1,"id":"x","z":{"q":[1,{"r":null}]},"count":7,"n":-1.5e3,"total":8,"on":true,"l":[]})")
          .value(),
      expected);
  // A key written with an escape is the same key.
  EXPECT_EQ(json::from_text<Single>(R"({"\u0078":"y"})").value(), Single{"y"});
}

TEST(JsonRecordText, RecordLevelErrors) {
  // The position tells when an error is noticed. A missing field is known only at the closing
  // brace: "{}" fails at column 2. A duplicate is known at the second key, before its value:
  // column 14, or 15 when a space comes before the colon. A wrong scalar is reported after it, a
  // wrong list or map before its bracket. When several fields are missing, the first one in the
  // table is named.
  const std::vector<ErrorCase> cases = {
      {"{}", "missing field `id` at line 1 column 2"},
      {"{\"count\":1}", "missing field `id` at line 1 column 11"},
      {"{\"id\":\"a\"} ", "missing field `count` at line 1 column 10"},
      {"{\"id\":\"a\",\"id\":\"b\"}", "duplicate field `id` at line 1 column 14"},
      {"{\"note\":null,\"note\":\"b\"}", "duplicate field `note` at line 1 column 19"},
      {"{\"id\":\"a\",\"id\" :\"b\"}", "duplicate field `id` at line 1 column 15"},
      {"{\"id\":null}", "invalid type: null, expected a string at line 1 column 10"},
      {"{\"id\":12}", "invalid type: integer `12`, expected a string at line 1 column 8"},
      {"{\"id\": [1]}", "invalid type: sequence, expected a string at line 1 column 7"},
      {"{\"id\":{}}", "invalid type: map, expected a string at line 1 column 6"},
      {"{\"on\":\"yes\"}", "invalid type: string \"yes\", expected a boolean at line 1 column 11"},
      {"{\"on\":1}", "invalid type: integer `1`, expected a boolean at line 1 column 7"},
      {"{\"count\":4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
      {"{\"count\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {"{\"count\":1.0}", "invalid type: floating point `1.0`, expected u32 at line 1 column 12"},
      {"{\"count\":true}", "invalid type: boolean `true`, expected u32 at line 1 column 13"},
      {"{\"total\":-1}", "invalid value: integer `-1`, expected u64 at line 1 column 11"},
      {"{\"total\":-0}", "invalid type: floating point `-0.0`, expected u64 at line 1 column 11"},
      {"{\"total\":1e3}", "invalid type: floating point `1000.0`, expected u64 at line 1 column 12"},
      {"{\"total\":18446744073709551616}",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 29"},
      {"{\"total\":\"5\"}", "invalid type: string \"5\", expected u64 at line 1 column 12"},
      {"[]", "invalid length 0, expected struct Item with 5 elements at line 1 column 2"},
      {"[\"x\",null,1]", "invalid length 3, expected struct Item with 5 elements at line 1 column 12"},
      {"[\"x\",null,1,2,true,3]", "trailing characters at line 1 column 20"},
      {"[\"x\",null,1,2,true,]", "trailing comma at line 1 column 20"},
      {"[\"x\",null,1,2,true,", "trailing characters at line 1 column 19"},
      {"\"x\"", "invalid type: string \"x\", expected struct Item at line 1 column 3"},
      {"null", "invalid type: null, expected struct Item at line 1 column 4"},
      {"{\"id\":\"a\"", "EOF while parsing an object at line 1 column 9"},
      {"[\"x\",null,1,2,true] x", "trailing characters at line 1 column 21"},
      // The first error in document order wins, even before a later syntax error.
      {"{\"count\":-5,\"id\":@}", "invalid value: integer `-5`, expected u32 at line 1 column 11"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(text_error<Item>(c.text), c.error) << print(c);

  // The opening brace is not eaten when the type is wrong, so the column is 0.
  EXPECT_EQ(text_error<std::vector<Item>>("{}"), "invalid type: map, expected a sequence at line 1 column 0");
  EXPECT_EQ(text_error<std::vector<Item>>(""), "EOF while parsing a value at line 1 column 0");
  // A byte that starts no JSON value is a syntax error at that byte and not a type error.
  EXPECT_EQ(text_error<std::vector<Item>>("<html>"), "expected value at line 1 column 1");
  // The column belongs to the inner closing brace and does not change as the error passes through
  // the list.
  EXPECT_EQ(text_error<std::vector<Item>>("[{\"id\":\"a\"}]"), "missing field `count` at line 1 column 11");
  EXPECT_EQ(text_error<Single>("[]"),
            "invalid length 0, expected struct Single with 1 element at line 1 column 2");
}

TEST(JsonRecordText, NamingOfOffendingStrings) {
  // Invisible characters are named by their code: a combining accent, a soft hyphen, a C1 control.
  EXPECT_EQ(text_error<Item>(R"({"count":"e\u0301\u00ad\u0085"})"),
            "invalid type: string \"e\\u{301}\\u{ad}\\u{85}\", expected u32 at line 1 column 30");
  // The number is eaten first, so column 8 is its last digit.
  EXPECT_EQ(text_error<Single>(R"({"x":1.5})"),
            "invalid type: floating point `1.5`, expected a string at line 1 column 8");
  // Quotes, backslashes and the usual control characters get short escapes, and other control
  // characters get their code in braces. The é and the single quote are shown unchanged.
  EXPECT_EQ(text_error<Item>(R"({"count":"a\"b\\c\n\r\t\u0000\u0001\u007f\u00e9'"})"),
            "invalid type: string \"a\\\"b\\\\c\\n\\r\\t\\0\\u{1}\\u{7f}\xc3\xa9'\", expected u32 at line 1 "
            "column 49");
}

TEST(JsonRecordText, SkippedValuesMustStillBeWellFormed) {
  // The key y is not a field of Single, so its value is skipped. Each row has an error inside or
  // around that value, which must be reported as in a normal read. The valid x after it must not
  // hide the error.
  const std::vector<ErrorCase> cases = {
      {R"({"y":[1,],"x":"a"})", "trailing comma at line 1 column 9"},
      {R"({"y":{"a":1,},"x":"a"})", "trailing comma at line 1 column 13"},
      {R"({"y":[1 2],"x":"a"})", "expected `,` or `]` at line 1 column 9"},
      {R"({"y":{1:2},"x":"a"})", "key must be a string at line 1 column 7"},
      {R"({"y":01,"x":"a"})", "invalid number at line 1 column 7"},
      {R"({"y":1e999,"x":"a"})", "number out of range at line 1 column 10"},
      {R"({"y":"\q","x":"a"})", "invalid escape at line 1 column 8"},
      {"{\"y\":\"\xff\",\"x\":\"a\"}", "invalid unicode code point at line 1 column 8"},
      {R"({"y":nul,"x":"a"})", "expected ident at line 1 column 9"},
      {R"({"y" 1,"x":"a"})", "expected `:` at line 1 column 6"},
      {R"({"y":})", "expected value at line 1 column 6"},
      {R"({"y":[)", "EOF while parsing a list at line 1 column 6"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(text_error<Single>(c.text), c.error) << print(c);
}

TEST(JsonRecordText, DefaultedFieldsAndAliases) {
  // The expected record stands in parentheses because the macro would otherwise take the commas
  // inside the braces as separate arguments.
  EXPECT_EQ(json::from_text<WithDefault>(R"({"a":"x","b":true})").value(), (WithDefault{"x", "dflt", true}));
  // An empty string is a value that was given, so the default must not replace it.
  EXPECT_EQ(json::from_text<WithDefault>(R"({"a":"x","d":"","b":true})").value(),
            (WithDefault{"x", "", true}));
  // Null does not count as missing. The field is a plain string, so null is a type error.
  EXPECT_EQ(text_error<WithDefault>(R"({"a":"x","d":null,"b":true})"),
            "invalid type: null, expected a string at line 1 column 17");
  // Positional: a missing defaulted element takes the default; the count names the field.
  EXPECT_EQ(json::from_text<WithDefault>(R"(["x","y",false])").value(), (WithDefault{"x", "y", false}));
  // The list ends after one element, the default fills the second place, and the required third is
  // missing. The length in the message is therefore 2 and not 1.
  EXPECT_EQ(text_error<WithDefault>(R"(["x"])"),
            "invalid length 2, expected struct WithDefault with 3 elements at line 1 column 5");

  // A defaulted field of an optional kind: missing takes the default, null is absent.
  EXPECT_EQ(json::from_text<OptionalDefault>("{}").value().v, "z");
  // An empty list is accepted here, because the only field has a default.
  EXPECT_EQ(json::from_text<OptionalDefault>("[]").value().v, "z");
  EXPECT_EQ(json::from_text<OptionalDefault>(R"({"v":null})").value().v, std::nullopt);
  // The same default applies when the source is a generic value.
  EXPECT_EQ(json::from_value<OptionalDefault>(Value(Object{})).value().v, "z");

  EXPECT_EQ(json::from_text<Aliased>(R"({"url":"u","n":1})").value(), (Aliased{"u", 1}));
  EXPECT_EQ(json::from_text<Aliased>(R"({"uri":"u","n":1})").value(), (Aliased{"u", 1}));
  // The two names are one field, so giving both is a duplicate. The message uses the main name,
  // although the second key was url.
  EXPECT_EQ(text_error<Aliased>(R"({"uri":"u","url":"u","n":1})"),
            "duplicate field `uri` at line 1 column 16");
  EXPECT_EQ(text_error<Aliased>(R"({"n":1})"), "missing field `uri` at line 1 column 7");
  // A value read under either name is written under the main one.
  EXPECT_EQ(json::to_compact(Aliased{"u", 1}), R"({"uri":"u","n":1})");
}

TEST(JsonRecordText, OmissibleMembersAreLeftOutWhileAbsent) {
  // A record that gained a member reads and writes its older form exactly as before.
  const Grown older = json::from_text<Grown>(R"({"a":"x","b":null})").value();
  EXPECT_EQ(older, (Grown{"x", std::nullopt, std::nullopt}));
  // Both members are absent, but only b appears in the output.
  EXPECT_EQ(json::to_compact(older), R"({"a":"x","b":null})");
  EXPECT_EQ(json::to_pretty(older), "{\n  \"a\": \"x\",\n  \"b\": null\n}");
  // The generic value must also leave the member out, and not hold a null in its place.
  EXPECT_EQ(json::to_value(older), Value(Object{{"a", "x"}, {"b", nullptr}}));
  // Present, it is written like any member; null reads as absent.
  const Grown newer{"x", "y", 7};
  EXPECT_EQ(json::to_compact(newer), R"({"a":"x","b":"y","later":7})");
  EXPECT_EQ(json::from_text<Grown>(json::to_compact(newer)).value(), newer);
  EXPECT_EQ(json::from_value<Grown>(json::to_value(newer)).value(), newer);
  // Here b is missing and later is null. Either way the member is absent, so the result equals the
  // older record.
  EXPECT_EQ(json::from_text<Grown>(R"({"a":"x","later":null})").value(), older);
  // The positional form may end before it, and its expected length leaves it out.
  EXPECT_EQ(json::from_text<Grown>(R"(["x",null])").value(), older);
  EXPECT_EQ(json::from_value<Grown>(Value(Array{"x", nullptr})).value(), older);
  EXPECT_EQ(json::from_text<Grown>(R"(["x","y",7])").value(), newer);
  // Grown has three fields, but the message asks for two, because the last may be left out. b is
  // optional in an object but still needed in a list.
  EXPECT_EQ(text_error<Grown>(R"(["x"])"),
            "invalid length 1, expected struct Grown with 2 elements at line 1 column 5");
  // The member may be absent, but when present it must have the right type.
  EXPECT_EQ(text_error<Grown>(R"({"a":"x","later":"7"})"),
            R"(invalid type: string "7", expected u64 at line 1 column 20)");
}

TEST(JsonRecordText, NestedListsMapsAndGenericValues) {
  // The two raw strings join into one document. The item and the entry j use the positional form
  // inside an object, and the key k appears twice.
  auto h = json::from_text<Holder>(
      R"({"kind":"fabric","items":[["a",null,1,2,false]],"by_name":{"k":{"x":"1"},"k":{"x":"2"},"j":["3"]},)"
      R"("args":["--a",{"rules":[]},null,1.5,[true]]})");
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_EQ(h->kind, Kind::fabric);
  ASSERT_EQ(h->items.size(), 1u);
  EXPECT_EQ(h->items[0].id, "a");
  // Three entries in the text make two in the map. For a repeated key the last one is kept and no
  // error is raised, unlike for a record field.
  EXPECT_EQ(h->by_name.size(), 2u);
  EXPECT_EQ(h->by_name.at("k").x, "2");
  EXPECT_EQ(h->by_name.at("j").x, "3");
  ASSERT_TRUE(h->args.has_value());
  EXPECT_EQ(h->args->size(), 5u);
  // Written back, the generic values keep their order and kinds, including the null and the 1.5.
  EXPECT_EQ(json::to_compact(*h->args), R"(["--a",{"rules":[]},null,1.5,[true]])");

  // The map is not eaten, so column 26 is the colon just before it. In the next case null is
  // eaten, so the column is at its last letter.
  EXPECT_EQ(text_error<Holder>(R"({"kind":"vanilla","items":{},"by_name":{}})"),
            "invalid type: map, expected a sequence at line 1 column 26");
  EXPECT_EQ(text_error<Holder>(R"({"kind":"vanilla","items":[],"by_name":{"k":null}})"),
            "invalid type: null, expected struct Single at line 1 column 48");
  EXPECT_EQ(text_error<Holder>(R"({"kind":"vanilla","items":[],"by_name":[]})"),
            "invalid type: sequence, expected a map at line 1 column 39");
}

// ---- unit enumerations ---------------------------------------------------------------

TEST(JsonEnum, FromText) {
  // A value may be written as a plain string or, on the next line, as an object with that name as
  // its only key and null as its value.
  EXPECT_EQ(json::from_text<Kind>(R"("forge")").value(), Kind::forge);
  EXPECT_EQ(json::from_text<Kind>(R"( { "fabric" : null } )").value(), Kind::fabric);
  // From text, anything that is neither a string nor an object is a syntax error, so 5 gives
  // "expected value". In the row with two keys, the column is the one before the comma, where the
  // closing brace was due. Names must match in letter case.
  const std::vector<ErrorCase> cases = {
      {R"("Fabric")",
       "unknown variant `Fabric`, expected one of `vanilla`, `fabric`, `forge` at line 1 column 8"},
      {"5", "expected value at line 1 column 1"},
      {"null", "expected value at line 1 column 1"},
      {"[\"forge\"]", "expected value at line 1 column 1"},
      {"{}", "expected value at line 1 column 2"},
      {"{1:null}", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
      {R"({"forge":1})", "invalid type: integer `1`, expected unit at line 1 column 10"},
      {R"({"forge":null,"fabric":null})", "expected value at line 1 column 13"},
      {R"({"forge":null)", "EOF while parsing an object at line 1 column 13"},
      {R"({"forge" null})", "expected `:` at line 1 column 10"},
      {R"({"nope":null})",
       "unknown variant `nope`, expected one of `vanilla`, `fabric`, `forge` at line 1 column 7"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(text_error<Kind>(c.text), c.error) << print(c);
  // Two names are joined with "or" and a single one stands alone. Only longer lists start with
  // "one of".
  EXPECT_EQ(text_error<Pair>(R"("up")"),
            "unknown variant `up`, expected `left` or `right` at line 1 column 4");
  EXPECT_EQ(text_error<Lone>(R"("up")"), "unknown variant `up`, expected `only` at line 1 column 4");
  // The same text inside a record keeps its message, with the position counted from the start of
  // the whole document.
  EXPECT_EQ(text_error<Holder>(R"({"kind":5})"), "expected value at line 1 column 9");
}

TEST(JsonEnum, FromValueAndWriting) {
  EXPECT_EQ(json::from_value<Kind>(Value("fabric")).value(), Kind::fabric);
  // Value() is null, so this is the object form built by hand.
  EXPECT_EQ(json::from_value<Kind>(Value(Object{{"forge", Value()}})).value(), Kind::forge);
  // From a generic value, the wrong kind is a type error that names what was found, unlike the
  // "expected value" that text gives.
  EXPECT_EQ(value_error<Kind>("5"), "invalid type: integer `5`, expected string or map");
  EXPECT_EQ(value_error<Kind>("null"), "invalid type: null, expected string or map");
  EXPECT_EQ(value_error<Kind>("[]"), "invalid type: sequence, expected string or map");
  // No key and, in the next case, two keys share one message, since the object form needs exactly
  // one.
  EXPECT_EQ(value_error<Kind>("{}"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(value_error<Kind>(R"({"forge":null,"fabric":null})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(value_error<Kind>(R"({"forge":true})"), "invalid type: boolean `true`, expected unit");
  EXPECT_EQ(value_error<Kind>(R"("FORGE")"),
            "unknown variant `FORGE`, expected one of `vanilla`, `fabric`, `forge`");
  // Writing uses the plain string form, whichever form was read.
  EXPECT_EQ(json::to_compact(std::vector<Kind>{Kind::vanilla, Kind::forge}), R"(["vanilla","forge"])");
}

// ---- records from a generic value ----------------------------------------------------

TEST(JsonRecordValue, ReadsWithBareErrorTexts) {
  // The messages match those from text but have no line and column. The order can differ too,
  // because a generic object is visited in key order: with both id and count wrong, count is
  // reported. A list that is too long also has its own message here.
  const std::vector<ErrorCase> cases = {
      {"{}", "missing field `id`"},
      {R"({"id":null})", "invalid type: null, expected a string"},
      {R"({"id":"a","count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"a","count":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"id":"a","count":1,"total":-0})", "invalid type: floating point `-0.0`, expected u64"},
      {R"({"id":"a","count":1,"total":-1})", "invalid value: integer `-1`, expected u64"},
      // Members are visited in key order: "count" before "id".
      {R"({"id":5,"count":-1})", "invalid value: integer `-1`, expected u32"},
      {"[]", "invalid length 0, expected struct Item with 5 elements"},
      {R"(["x",null,1,2,true,null])", "invalid length 6, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct Item"},
      {R"("s")", "invalid type: string \"s\", expected struct Item"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(value_error<Item>(c.text), c.error) << print(c);

  // A repeated key never reaches this reader: the value kept the last one.
  EXPECT_EQ(json::from_value<Item>(
                *json::parse(R"({"id":"a","note":null,"note":"n","count":1,"total":2,"on":true})"))
                .value()
                .note,
            "n");
  // To the generic object uri and url are two separate keys, so both reach the record reader,
  // which finds the duplicate.
  EXPECT_EQ(value_error<Aliased>(R"({"uri":"u","url":"u","n":1})"), "duplicate field `uri`");
  // The default fills d, but b is required and missing, so the read must fail.
  EXPECT_EQ(json::from_value<WithDefault>(*json::parse(R"(["a"])")).ok(), false);
  EXPECT_EQ(json::from_value<WithDefault>(*json::parse(R"({"a":"x","b":false})")).value().d, "dflt");
  EXPECT_EQ(value_error<std::vector<Item>>("{}"), "invalid type: map, expected a sequence");
  // The first item is complete, so the error comes from the second.
  EXPECT_EQ(value_error<std::vector<Item>>(R"([["x",null,1,2,true],{"id":"y"}])"), "missing field `count`");
  EXPECT_EQ(value_error<NameMap>("[]"), "invalid type: sequence, expected a map");
}

TEST(JsonMap, UnorderedMapsReadLikeMapsAndWriteSorted) {
  using Unordered = std::unordered_map<std::string, std::uint32_t>;
  // As with an ordered map, the last of a repeated key is kept.
  auto m = json::from_text<Unordered>(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(*m, (Unordered{{"a", 2}, {"b", 3}}));
  // The output is sorted by key, so it does not depend on the hash order.
  EXPECT_EQ(json::to_compact(*m), R"({"a":2,"b":3})");
  // An error in a map value keeps its own position, just after the number.
  EXPECT_EQ(text_error<Unordered>(R"({"a":-1})"),
            "invalid value: integer `-1`, expected u32 at line 1 column 7");
  EXPECT_EQ(json::from_value<Unordered>(*json::parse(R"({"z":9})")).value(), (Unordered{{"z", 9}}));
}

TEST(JsonRecordValue, NestedKindsRead) {
  // Uses the object form of the enumeration, an unknown key x that is skipped, and a positional
  // record in the map.
  auto v = json::parse(R"({"kind":{"forge":null},"items":[{"id":"a","count":1,"total":2,"on":true,"x":[]}],)"
                       R"("by_name":{"k":["v"]},"args":["a",1,null]})");
  ASSERT_TRUE(v.ok());
  auto h = json::from_value<Holder>(*v);
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_EQ(h->kind, Kind::forge);
  // The unknown member leaves no trace, and the missing note is absent.
  EXPECT_EQ(h->items.at(0), (Item{"a", std::nullopt, 1, 2, true}));
  EXPECT_EQ(h->by_name.at("k").x, "v");
  // The 1 stays an integer on its way through two generic values and is not written as 1.0.
  EXPECT_EQ(json::to_compact(*h->args), R"(["a",1,null])");
  // The same document from text reads to the same record.
  EXPECT_EQ(json::from_text<Holder>(json::to_compact(*v)).value(), *h);

  // The message names the inner record, since the wrong value is an entry of the map and not the
  // map itself.
  EXPECT_EQ(value_error<Holder>(R"({"kind":"vanilla","items":[],"by_name":{"k":1}})"),
            "invalid type: integer `1`, expected struct Single");
  // args may be absent, but a value that is not null must still be a list.
  EXPECT_EQ(value_error<Holder>(R"({"kind":"vanilla","items":[],"by_name":{},"args":{}})"),
            "invalid type: map, expected a sequence");
  // An explicit null in the generic value gives an empty optional and not an empty list.
  EXPECT_EQ(
      json::from_value<Holder>(*json::parse(R"({"kind":"vanilla","items":[],"by_name":{},"args":null})"))
          .value()
          .args,
      std::nullopt);
}

}  // namespace
}  // namespace fenro
