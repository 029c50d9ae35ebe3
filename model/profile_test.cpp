/*
 * Checks how profiles and loader types are read from JSON text and from generic values, and how
 * they are written back. Most tests start from one full profile, either edited as text or turned
 * into an object by full_object, change a single thing, and compare the result or the exact error.
 * Text and generic values are two separate ways in: they agree on valid profiles but differ on
 * repeated keys and on some loader type errors, which is why some checks name one of the two.
 */
#include "model/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/testing/model/record_testing.h"

namespace fenro {
namespace {

using testing::expect_error;
using testing::expect_round_trip;
using testing::expect_text_error;
using testing::expect_value_error;
using testing::read_ok;

// Sets every field, with keys in table order, so that it equals what the writer produces. Other
// tests cut and insert by searching this text, so each number must stay directly after its colon,
// and a comma or brace must follow it.
constexpr std::string_view kFullCompact =
    R"({"id":"8f14e45f-ceea-467f-a0e6-3c1d2d8a2b10","name":"Survival \"Main\"","icon":"sword",)"
    R"("mc_version":"1.21.4","loader_type":"fabric","loader_version":"0.16.9",)"
    R"("java_path":"/usr/lib/jvm/java-21/bin/java","memory_mb":4096,"jvm_args":"-XX:+UseG1GC",)"
    R"("game_args":"--demo","resolution_width":1920,"resolution_height":1080,"game_dir":"",)"
    R"("last_played":"2025-01-02T03:04:05+00:00","total_playtime":125,"created":"2024-12-31T23:59:59.123+00:00"})";

// The first profile repeats the full one. The second covers the other end: null for the three
// optional fields, zeros, empty strings, and backslashes that need escaping.
constexpr std::string_view kListCompact =
    R"([{"id":"8f14e45f-ceea-467f-a0e6-3c1d2d8a2b10","name":"Survival \"Main\"","icon":"sword",)"
    R"("mc_version":"1.21.4","loader_type":"fabric","loader_version":"0.16.9",)"
    R"("java_path":"/usr/lib/jvm/java-21/bin/java","memory_mb":4096,"jvm_args":"-XX:+UseG1GC",)"
    R"("game_args":"--demo","resolution_width":1920,"resolution_height":1080,"game_dir":"",)"
    R"("last_played":"2025-01-02T03:04:05+00:00","total_playtime":125,"created":"2024-12-31T23:59:59.123+00:00"},)"
    R"({"id":"b","name":"Imported","icon":"game","mc_version":"1.20.1","loader_type":"neoforge",)"
    R"("loader_version":null,"java_path":null,"memory_mb":0,"jvm_args":"","game_args":"",)"
    R"("resolution_width":854,"resolution_height":480,"game_dir":"C:\\Games\\mc","last_played":null,)"
    R"("total_playtime":0,"created":""}])";

// Must stay the same data as the compact list, since both are checked as two forms of one value.
constexpr std::string_view kListPretty = R"([
  {
    "id": "8f14e45f-ceea-467f-a0e6-3c1d2d8a2b10",
    "name": "Survival \"Main\"",
    "icon": "sword",
    "mc_version": "1.21.4",
    "loader_type": "fabric",
    "loader_version": "0.16.9",
    "java_path": "/usr/lib/jvm/java-21/bin/java",
    "memory_mb": 4096,
    "jvm_args": "-XX:+UseG1GC",
    "game_args": "--demo",
    "resolution_width": 1920,
    "resolution_height": 1080,
    "game_dir": "",
    "last_played": "2025-01-02T03:04:05+00:00",
    "total_playtime": 125,
    "created": "2024-12-31T23:59:59.123+00:00"
  },
  {
    "id": "b",
    "name": "Imported",
    "icon": "game",
    "mc_version": "1.20.1",
    "loader_type": "neoforge",
    "loader_version": null,
    "java_path": null,
    "memory_mb": 0,
    "jvm_args": "",
    "game_args": "",
    "resolution_width": 854,
    "resolution_height": 480,
    "game_dir": "C:\\Games\\mc",
    "last_played": null,
    "total_playtime": 0,
    "created": ""
  }
])";

// The full profile as a generic value, to take keys out of or change.
json::Object full_object() {
  // Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
  // function that returns one. If parsing fails, callers get an empty object and carry on.
  Result<json::Value> value = json::parse(kFullCompact);
  EXPECT_TRUE(value.ok());
  return value.ok() ? value->as_object() : json::Object{};
}

TEST(Profile, ListRoundTripsInBothForms) {
  expect_round_trip<std::vector<Profile>>(kListCompact, kListPretty);

  std::vector<Profile> list = read_ok<std::vector<Profile>>(kListCompact);
  // Guards the indexing below.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Survival \"Main\"");
  EXPECT_EQ(list[0].loader_type, LoaderType::fabric);
  EXPECT_EQ(list[0].loader_version, "0.16.9");
  EXPECT_EQ(list[0].resolution_width, 1920u);
  EXPECT_EQ(list[0].total_playtime, 125u);
  EXPECT_EQ(list[1].loader_type, LoaderType::neoforge);
  EXPECT_EQ(list[1].game_dir, "C:\\Games\\mc");
  EXPECT_FALSE(list[1].loader_version.has_value());
  EXPECT_FALSE(list[1].java_path.has_value());
  EXPECT_FALSE(list[1].last_played.has_value());
}

TEST(Profile, SingleProfileIsWrittenCompactInTableOrder) {
  Profile profile = read_ok<Profile>(kFullCompact);
  // Table order is the order of the fields in json_record, not the ascending key order of a
  // generic object.
  EXPECT_EQ(json::to_compact(profile), kFullCompact);
}

TEST(Profile, OptionalKeysMayBeMissingAndAreWrittenAsNull) {
  json::Object object = full_object();
  object.erase("loader_version");
  object.erase("java_path");
  object.erase("last_played");
  // Builds the text from a copy, because the object is needed again below for the reading from a
  // value.
  std::string text = json::to_compact(json::Value(object));

  Profile profile = read_ok<Profile>(text);
  EXPECT_FALSE(profile.loader_version.has_value());
  EXPECT_FALSE(profile.java_path.has_value());
  EXPECT_FALSE(profile.last_played.has_value());
  std::string written = json::to_compact(profile);
  // Searching for both keys in one piece also proves that they are written next to each other, in
  // table order.
  EXPECT_NE(written.find(R"("loader_version":null,"java_path":null,)"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("last_played":null,)"), std::string::npos) << written;

  Result<Profile> from_value = json::from_value<Profile>(json::Value(object));
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(*from_value, profile);
}

TEST(Profile, EveryRequiredKeyIsRequired) {
  // These are the 13 fields that are not optional; with loader_version, java_path and last_played
  // they make up the 16 of the table. A new required field belongs in this list too.
  const std::vector<std::string> required = {
      "id",        "name",           "icon",      "mc_version",       "loader_type",
      "memory_mb", "jvm_args",       "game_args", "resolution_width", "resolution_height",
      "game_dir",  "total_playtime", "created"};
  for (const std::string& key : required) {
    json::Object object = full_object();
    // A count of 1 shows that the key was really there. With a misspelled key nothing would be
    // removed and the text would still be a complete profile.
    ASSERT_EQ(object.erase(key), 1u) << key;
    std::string text = json::to_compact(json::Value(object));
    expect_error<Profile>(text, "missing field `" + key + "`");
  }
}

TEST(Profile, FirstMissingKeyInTableOrderIsNamed) {
  // The three keys are chosen so that the possible orders disagree: created is erased first and
  // also sorts first by name, but icon is the earliest of them in the table.
  json::Object object = full_object();
  object.erase("created");
  object.erase("icon");
  object.erase("game_dir");
  expect_error<Profile>(json::to_compact(json::Value(object)), "missing field `icon`");
  // The text from the empty object, with its position.
  Result<Profile> empty = json::from_text<Profile>("{}");
  ASSERT_FALSE(empty.ok());
  // Column 2 is the closing brace: only at the end of the object is it known that a key is
  // missing.
  EXPECT_EQ(empty.error(), "missing field `id` at line 1 column 2");
}

TEST(Profile, ExtraKeysAreDropped) {
  json::Object object = full_object();
  // An unknown key may hold nested data, and the reader has to skip all of it.
  object.emplace("favourite", json::Value(json::Object{{"nested", json::Array{1, "two", nullptr}}}));
  object.emplace("Id", "other case is another key");
  object.emplace("zz", 3.5);
  std::string text = json::to_compact(json::Value(object));
  Profile profile = read_ok<Profile>(text);
  // The text read above has its keys in ascending order, yet the result is in table order, so
  // reading does not depend on the order of keys.
  EXPECT_EQ(json::to_compact(profile), kFullCompact);
  Result<Profile> from_value = json::from_value<Profile>(json::Value(object));
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(json::to_compact(*from_value), kFullCompact);
}

TEST(Profile, NumberFieldsKeepTheirRanges) {
  struct Case {
    std::string key;
    std::string number;
    std::string error;  // empty: accepted
  };
  // The limits are tested on both sides: 4294967295 is the largest u32 and passes, one more fails.
  // A number written with a fraction or an exponent counts as floating point even if it is whole,
  // so 4096.0 and 1e3 are type errors, the latter reported as 1000.0.
  const std::vector<Case> cases = {
      {"memory_mb", "4294967295", ""},
      {"memory_mb", "0", ""},
      {"memory_mb", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"memory_mb", "-1", "invalid value: integer `-1`, expected u32"},
      {"memory_mb", "4096.0", "invalid type: floating point `4096.0`, expected u32"},
      {"resolution_height", "\"480\"", "invalid type: string \"480\", expected u32"},
      {"total_playtime", "18446744073709551615", ""},
      {"total_playtime", "-1", "invalid value: integer `-1`, expected u64"},
      {"total_playtime", "1e3", "invalid type: floating point `1000.0`, expected u64"},
  };
  for (const Case& c : cases) {
    std::string text = std::string(kFullCompact);
    std::string needle = "\"" + c.key + "\":";
    // Replaces the number in place. For memory_mb the needle is 12 characters long, at lands on
    // the 4 of 4096, end on the comma behind it, and 4 characters are exchanged.
    std::size_t at = text.find(needle) + needle.size();
    std::size_t end = text.find_first_of(",}", at);
    text.replace(at, end - at, c.number);
    if (c.error.empty()) {
      Profile profile = read_ok<Profile>(text);
      std::string written = json::to_compact(profile);
      // An accepted number must also come back digit for digit, which would expose a detour
      // through double for the largest u64.
      EXPECT_NE(written.find(needle + c.number), std::string::npos) << written;
    } else {
      expect_error<Profile>(text, c.error);
    }
  }
}

TEST(Profile, RequiredTextGivenAsNullIsAnError) {
  json::Object object = full_object();
  // Null stands for absence only in optional fields. For a required one the key counts as present,
  // so the error is about the type and not about a missing field.
  object["jvm_args"] = nullptr;
  expect_error<Profile>(json::to_compact(json::Value(object)), "invalid type: null, expected a string");
}

TEST(Profile, RepeatedKeyFailsInTextButNotInAValue) {
  std::string text = std::string(kFullCompact);
  // Position 1 is just behind the opening brace, so the inserted key comes before the original
  // one. Its null still counts as the first occurrence.
  text.insert(1, R"("loader_version":null,)");
  expect_text_error<Profile>(text, "duplicate field `loader_version`");
  text = std::string(kFullCompact);
  // The value is the same as the original, which does not excuse the repeat.
  text.insert(1, R"("name":"Survival \"Main\"",)");
  expect_text_error<Profile>(text, "duplicate field `name`");

  // A command argument arrives as a generic value, which keeps only the last occurrence.
  text = std::string(kFullCompact);
  text.insert(1, R"("loader_version":null,)");
  std::string last = text;
  // The text now holds the key three times, as null, "0.16.9" and "0.17.0" in that order.
  // Expecting 0.17.0 shows that the last one wins.
  last.insert(last.find(R"("java_path")"), R"("loader_version":"0.17.0",)");
  Result<json::Value> value = json::parse(last);
  ASSERT_TRUE(value.ok()) << value.error();
  Result<Profile> read = json::from_value<Profile>(*value);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->loader_version, "0.17.0");
}

TEST(Profile, LoaderTypeReadsNamesAndSingleMemberObjects) {
  struct Case {
    std::string json;
    LoaderType expected;
  };
  // Besides the plain string, an object with the name as its single key and null as the value is
  // accepted.
  const std::vector<Case> cases = {
      {R"("vanilla")", LoaderType::vanilla},
      {R"("fabric")", LoaderType::fabric},
      {R"("forge")", LoaderType::forge},
      {R"("neoforge")", LoaderType::neoforge},
      {R"("quilt")", LoaderType::quilt},
      {R"({"fabric":null})", LoaderType::fabric},
      {R"({ "quilt" : null })", LoaderType::quilt},
  };
  for (const Case& c : cases) {
    // Names the case in the output of any failure below.
    SCOPED_TRACE(c.json);
    Result<LoaderType> from_text = json::from_text<LoaderType>(c.json);
    ASSERT_TRUE(from_text.ok()) << from_text.error();
    EXPECT_EQ(*from_text, c.expected);
    Result<json::Value> value = json::parse(c.json);
    ASSERT_TRUE(value.ok());
    Result<LoaderType> from_value = json::from_value<LoaderType>(*value);
    ASSERT_TRUE(from_value.ok()) << from_value.error();
    EXPECT_EQ(*from_value, c.expected);
  }
}

TEST(Profile, LoaderTypeIsWrittenAsItsName) {
  const std::vector<std::pair<LoaderType, std::string>> names = {{LoaderType::vanilla, "vanilla"},
                                                                 {LoaderType::fabric, "fabric"},
                                                                 {LoaderType::forge, "forge"},
                                                                 {LoaderType::neoforge, "neoforge"},
                                                                 {LoaderType::quilt, "quilt"}};
  for (const auto& [type, name] : names) {
    EXPECT_EQ(json::to_compact(type), "\"" + name + "\"");
    // loader_type_name uses the enumerator's number as an index, so this fails if the names and
    // the enumerators get out of step.
    EXPECT_EQ(loader_type_name(type), name);
  }
}

TEST(Profile, LoaderTypeRejectsOtherShapes) {
  // The error lists the names in enumerator order, so a new loader type changes this text.
  const std::string five = "expected one of `vanilla`, `fabric`, `forge`, `neoforge`, `quilt`";
  // Names are matched with their case, so a capital letter makes an unknown variant.
  expect_error<LoaderType>(R"("Quilt")", "unknown variant `Quilt`, " + five);
  expect_error<LoaderType>(R"("")", "unknown variant ``, " + five);
  expect_error<LoaderType>(R"({"fabric":true})", "invalid type: boolean `true`, expected unit");
  // For shapes that are neither a string nor a single-key object, the text reader and the value
  // reader give different messages, so each is checked on its own.
  expect_text_error<LoaderType>(R"({"fabric":null,"forge":null})", "expected value");
  expect_value_error<LoaderType>(R"({"fabric":null,"forge":null})",
                                 "invalid value: map, expected map with a single key");
  expect_text_error<LoaderType>("5", "expected value");
  expect_text_error<LoaderType>("null", "expected value");
  expect_value_error<LoaderType>("5", "invalid type: integer `5`, expected string or map");
  expect_value_error<LoaderType>("null", "invalid type: null, expected string or map");

  // Inside a profile the whole record fails.
  json::Object object = full_object();
  object["loader_type"] = "Fabric";
  expect_error<Profile>(json::to_compact(json::Value(object)), "unknown variant `Fabric`, " + five);
}

TEST(Profile, PositionalFormReadsLikeTheObjectForm) {
  // The 16 values without keys, in table order. Moving a field in json_record changes what each
  // position means and breaks this form.
  const std::string positional =
      R"(["8f14e45f-ceea-467f-a0e6-3c1d2d8a2b10","Survival \"Main\"","sword","1.21.4","fabric","0.16.9",)"
      R"("/usr/lib/jvm/java-21/bin/java",4096,"-XX:+UseG1GC","--demo",1920,1080,"",)"
      R"("2025-01-02T03:04:05+00:00",125,"2024-12-31T23:59:59.123+00:00"])";
  Profile from_text = read_ok<Profile>(positional);
  EXPECT_EQ(json::to_compact(from_text), kFullCompact);
  Result<json::Value> value = json::parse(positional);
  ASSERT_TRUE(value.ok());
  Result<Profile> from_value = json::from_value<Profile>(*value);
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(*from_value, from_text);

  // Cuts from the last comma on, which drops created and the closing bracket, then closes the
  // array again with 15 elements. The error is about the length and does not name the missing
  // field.
  std::string fifteen = positional.substr(0, positional.rfind(',')) + "]";
  expect_error<Profile>(fifteen, "invalid length 15, expected struct Profile with 16 elements");
  expect_error<Profile>("[]", "invalid length 0, expected struct Profile with 16 elements");
  expect_error<Profile>("true", "invalid type: boolean `true`, expected struct Profile");
}

TEST(Profile, EmptyListReadsAndIsWrittenAsBrackets) {
  // Space inside and after the brackets is accepted on reading but not reproduced on writing, and
  // even the pretty form keeps an empty list on one line.
  std::vector<Profile> none = read_ok<std::vector<Profile>>(" [ ]\n");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(json::to_compact(none), "[]");
  EXPECT_EQ(json::to_pretty(none), "[]");
  expect_error<std::vector<Profile>>("{}", "invalid type: map, expected a sequence");
}

TEST(Profile, OneBadProfileFailsTheWholeList) {
  // The second profile has only an id, so name is the next field in the table and the one
  // reported. The complete profile before it is not returned on its own.
  std::string text = "[" + std::string(kFullCompact) + R"(,{"id":"x"}])";
  expect_text_error<std::vector<Profile>>(text, "missing field `name`");
}

}  // namespace
}  // namespace fenro
