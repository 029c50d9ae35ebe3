/*
 * Pins how Settings and its nested records are read from JSON and written back. Fixed texts at the
 * top hold the expected compact and indented forms, and the tests compare them with records read
 * through the shared helpers or through json::parse and json::from_value. Further tests cover the
 * one key with a default, the positional array form, extra and repeated keys, and the exact error
 * texts. Several cases are built by editing a fixed text, so they depend on its layout: compact,
 * with the closing brace as the last character.
 */
#include "model/settings.h"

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
using testing::read_ok;

// The default record, written out from the built-in list of recommended content.
constexpr std::string_view kDefaultCompact =
    R"({"default_memory_mb":4096,"download_threads":8,"close_on_launch":false,"show_console":false,"java_paths":[],"standard_packages":[)"
    R"({"title":"Essential","resource_type":"mod"},{"title":"Mouse Tweaks","resource_type":"mod"},)"
    R"({"title":"Zoomify","resource_type":"mod"},{"title":"Sodium","resource_type":"mod"},)"
    R"({"title":"Iris Shaders","resource_type":"mod"},{"title":"Gamma Utils","resource_type":"mod"},)"
    R"({"title":"Simple Voice Chat","resource_type":"mod"},{"title":"Mod Menu","resource_type":"mod"},)"
    R"({"title":"Spark","resource_type":"mod"},{"title":"Distant Horizons","resource_type":"mod"},)"
    R"({"title":"Better Hurtcam","resource_type":"mod"},)"
    R"({"title":"Bundles Beyond","resource_type":"mod"},)"
    R"({"title":"ShulkerBoxTooltip","resource_type":"mod"},{"title":"Jade","resource_type":"mod"},)"
    R"({"title":"Armor HUD","resource_type":"mod"},{"title":"NoFog","resource_type":"mod"},)"
    R"({"title":"Sound Controller","resource_type":"mod"},)"
    R"({"title":"Tier Tagger","resource_type":"mod"},{"title":"Who am I","resource_type":"mod"},)"
    R"({"title":"WorldEdit","resource_type":"mod"},{"title":"Bactromod","resource_type":"mod"},)"
    R"({"title":"AutoReconnect","resource_type":"mod"},)"
    R"({"title":"No Vault Sides","resource_type":"resourcepack"},)"
    R"({"title":"Railguns Redstone Pack","resource_type":"resourcepack"},)"
    R"({"title":"Re:Covered","resource_type":"resourcepack"},)"
    R"({"title":"Red Powder Snow","resource_type":"resourcepack"},)"
    R"({"title":"Rubiks Anti-Rotation","resource_type":"resourcepack"},)"
    R"({"title":"Small Totems","resource_type":"resourcepack"},)"
    R"({"title":"Small Totem Pop","resource_type":"resourcepack"},)"
    R"({"title":"Theones Eating Animation","resource_type":"resourcepack"},)"
    R"({"title":"No Particles","resource_type":"resourcepack"},)"
    R"({"title":"Transparent Inventorys","resource_type":"resourcepack"},)"
    R"({"title":"Bliss Shader","resource_type":"shader"},)"
    R"({"title":"BSL Shaders","resource_type":"shader"},)"
    R"({"title":"Complementary Shaders","resource_type":"shader"},)"
    R"({"title":"Complementary Reimagined","resource_type":"shader"},)"
    R"({"title":"Photon Shader","resource_type":"shader"}]})";

// All six keys are present, which the duplicate-key test relies on. In a raw string the doubled
// backslashes reach the JSON parser as they stand, and each pair decodes to one.
constexpr std::string_view kCompact =
    R"({"default_memory_mb":6144,"download_threads":16,"close_on_launch":true,"show_console":false,)"
    R"("java_paths":[{"path":"/usr/lib/jvm/java-21-openjdk-amd64/bin/java","version":"21.0.5","is_auto":true},)"
    R"({"path":"C:\\Program Files\\Java\\jdk-17\\bin\\java.exe","version":"17","is_auto":false}],)"
    R"("standard_packages":[{"title":"Sodium","resource_type":"mod"},{"title":"Re:Covered","resource_type":"resourcepack"}]})";

// The same record as kCompact in the indented layout: two spaces per level and one space after
// each colon.
constexpr std::string_view kPretty = R"({
  "default_memory_mb": 6144,
  "download_threads": 16,
  "close_on_launch": true,
  "show_console": false,
  "java_paths": [
    {
      "path": "/usr/lib/jvm/java-21-openjdk-amd64/bin/java",
      "version": "21.0.5",
      "is_auto": true
    },
    {
      "path": "C:\\Program Files\\Java\\jdk-17\\bin\\java.exe",
      "version": "17",
      "is_auto": false
    }
  ],
  "standard_packages": [
    {
      "title": "Sodium",
      "resource_type": "mod"
    },
    {
      "title": "Re:Covered",
      "resource_type": "resourcepack"
    }
  ]
})";

// Empty lists stay on one line as [] even in the indented layout.
constexpr std::string_view kEmptyListsPretty = R"({
  "default_memory_mb": 0,
  "download_threads": 0,
  "close_on_launch": false,
  "show_console": true,
  "java_paths": [],
  "standard_packages": []
})";

// The default record without its last key. It is also the base text for settings_with and for the
// package duplicates below, so it must stay compact and must not gain a standard_packages key.
constexpr std::string_view kWithoutPackages =
    R"({"default_memory_mb":4096,"download_threads":8,"close_on_launch":false,"show_console":false,"java_paths":[]})";

TEST(Settings, DefaultRecordHoldsTheBuiltInList) {
  EXPECT_EQ(json::to_compact(default_settings()), kDefaultCompact);
  std::vector<StandardPackage> packages = default_standard_packages();
  ASSERT_EQ(packages.size(), 37u);
  EXPECT_EQ(packages.front(), (StandardPackage{"Essential", "mod"}));
  // Indexes 21 and 22 straddle the border between the 22 mods and the resource packs, so an entry
  // added to or dropped from the mods shows up here even if the total still comes to 37.
  EXPECT_EQ(packages[21], (StandardPackage{"AutoReconnect", "mod"}));
  EXPECT_EQ(packages[22], (StandardPackage{"No Vault Sides", "resourcepack"}));
  EXPECT_EQ(packages.back(), (StandardPackage{"Photon Shader", "shader"}));
}

TEST(Settings, RoundTripsInBothForms) {
  expect_round_trip<Settings>(kCompact, kPretty);
  expect_round_trip<Settings>(
      R"({"default_memory_mb":0,"download_threads":0,"close_on_launch":false,"show_console":true,"java_paths":[],"standard_packages":[]})",
      kEmptyListsPretty);

  // Equal texts alone would not show which member a key lands in, so some fields are checked
  // directly.
  Settings settings = read_ok<Settings>(kPretty);
  EXPECT_EQ(settings.default_memory_mb, 6144u);
  EXPECT_EQ(settings.download_threads, 16u);
  EXPECT_TRUE(settings.close_on_launch);
  ASSERT_EQ(settings.java_paths.size(), 2u);
  // Here the doubled backslashes are C++ escapes, so the expected path has single ones, as the
  // JSON decodes to.
  EXPECT_EQ(settings.java_paths[1].path, "C:\\Program Files\\Java\\jdk-17\\bin\\java.exe");
  EXPECT_FALSE(settings.java_paths[1].is_auto);
}

TEST(Settings, MissingStandardPackagesTakeTheBuiltInList) {
  Settings from_text = read_ok<Settings>(kWithoutPackages);
  EXPECT_EQ(from_text.standard_packages, default_standard_packages());
  // Written back, the file then holds all 37 entries.
  EXPECT_EQ(json::to_compact(from_text), kDefaultCompact);

  // The same text goes through a parsed json::Value as well, since the default must also apply
  // when a record is built from a value instead of straight from text.
  Result<json::Value> value = json::parse(kWithoutPackages);
  ASSERT_TRUE(value.ok());
  Result<Settings> from_value = json::from_value<Settings>(*value);
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(*from_value, default_settings());
}

// The default depends on the key being absent, not on what it holds: [] is kept as an empty list,
// and null counts as present and fails as the wrong type.
TEST(Settings, EmptyPackageListStaysEmptyAndNullIsAnError) {
  Settings empty = read_ok<Settings>(
      R"({"default_memory_mb":4096,"download_threads":8,"close_on_launch":false,"show_console":false,"java_paths":[],"standard_packages":[]})");
  EXPECT_TRUE(empty.standard_packages.empty());
  expect_error<Settings>(
      R"({"default_memory_mb":4096,"download_threads":8,"close_on_launch":false,"show_console":false,"java_paths":[],"standard_packages":null})",
      "invalid type: null, expected a sequence");
}

TEST(Settings, PositionalFormDefaultsOnlyTheLastField) {
  // Five elements fill the fields in record order and leave out only standard_packages, which then
  // takes the built-in list; the result therefore equals default_settings().
  Settings five = read_ok<Settings>(R"([4096,8,false,false,[]])");
  EXPECT_EQ(five, default_settings());
  // With four elements java_paths is missing too, and it has no default. The message still counts
  // all 6 fields, including the one that may be left out.
  expect_error<Settings>("[4096,8,false,false]",
                         "invalid length 4, expected struct Settings with 6 elements");
  expect_error<Settings>("[]", "invalid length 0, expected struct Settings with 6 elements");

  // Nested records may be positional too, from text and from a value alike.
  const std::string nested =
      R"({"default_memory_mb":1,"download_threads":2,"close_on_launch":true,"show_console":true,)"
      R"("java_paths":[["/opt/java","17",true]],"standard_packages":[["Jade","mod"]]})";
  Settings settings = read_ok<Settings>(nested);
  EXPECT_EQ(settings.java_paths, (std::vector<JavaInstallation>{{"/opt/java", "17", true}}));
  EXPECT_EQ(settings.standard_packages, (std::vector<StandardPackage>{{"Jade", "mod"}}));
  Result<json::Value> value = json::parse(nested);
  ASSERT_TRUE(value.ok());
  Result<Settings> from_value = json::from_value<Settings>(*value);
  ASSERT_TRUE(from_value.ok()) << from_value.error();
  EXPECT_EQ(*from_value, settings);

  // The nested records have no defaulted field, so their arrays must be complete: two of three
  // elements for a Java entry, or one of two for a package, is an error.
  expect_error<Settings>(
      R"({"default_memory_mb":1,"download_threads":2,"close_on_launch":true,"show_console":true,"java_paths":[["/opt/java","17"]]})",
      "invalid length 2, expected struct JavaInstallation with 3 elements");
  expect_error<Settings>(
      R"({"default_memory_mb":1,"download_threads":2,"close_on_launch":true,"show_console":true,"java_paths":[],"standard_packages":[["Jade"]]})",
      "invalid length 1, expected struct StandardPackage with 2 elements");
}

// Unknown keys are skipped at each level: theme in the settings, vendor in a Java entry, slug and
// icon_url in a package. They are not stored, so writing the record back loses them.
TEST(Settings, ExtraKeysOfPackagesAreDropped) {
  Settings settings = read_ok<Settings>(
      R"({"theme":"dark","default_memory_mb":4096,"download_threads":8,"close_on_launch":false,"show_console":false,)"
      R"("java_paths":[{"path":"p","version":"v","is_auto":true,"vendor":"Temurin"}],)"
      R"("standard_packages":[{"title":"Sodium","resource_type":"mod","slug":"sodium","icon_url":"https://cdn.modrinth.com/i.png"}]})");
  EXPECT_EQ(json::to_compact(settings),
            R"({"default_memory_mb":4096,"download_threads":8,"close_on_launch":false,"show_console":false,)"
            R"("java_paths":[{"path":"p","version":"v","is_auto":true}],)"
            R"("standard_packages":[{"title":"Sodium","resource_type":"mod"}]})");
}

// resource_type is a plain string with no check against the known kinds, so "datapack" is read
// without an error.
TEST(Settings, UnknownResourceTypeIsKept) {
  Settings settings = read_ok<Settings>(
      R"({"default_memory_mb":1,"download_threads":1,"close_on_launch":false,"show_console":false,"java_paths":[],)"
      R"("standard_packages":[{"title":"X","resource_type":"datapack"}]})");
  ASSERT_EQ(settings.standard_packages.size(), 1u);
  EXPECT_EQ(settings.standard_packages[0].resource_type, "datapack");
}

// Returns kWithoutPackages with the value of one key replaced. For "download_threads" and "0", at
// points to the 8 after the colon and end to the following comma, so only the 8 is swapped. The
// key must be one of the five in that text, because the result of find is not checked. The old
// value must hold no comma or brace; the new one may, since end is found before the replacement.
std::string settings_with(std::string_view key, std::string_view value) {
  std::string text(kWithoutPackages);
  std::string needle = "\"" + std::string(key) + "\":";
  std::size_t at = text.find(needle) + needle.size();
  std::size_t end = text.find_first_of(",}", at);
  text.replace(at, end - at, value);
  return text;
}

TEST(Settings, NumbersAndFlagsKeepTheirKinds) {
  struct Case {
    std::string key;
    std::string value;
    std::string error;  // empty: accepted
  };
  // 4294967295 is the largest value a std::uint32_t holds, so it is accepted and the next integer
  // is refused. Zero is accepted for both numbers, as no lower limit beyond the type applies.
  // Nothing is coerced: a quoted "false" is not a boolean, and neither is 0.
  const std::vector<Case> cases = {
      {"download_threads", "0", ""},
      {"default_memory_mb", "0", ""},
      {"default_memory_mb", "4294967295", ""},
      {"default_memory_mb", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"download_threads", "-1", "invalid value: integer `-1`, expected u32"},
      {"download_threads", "8.5", "invalid type: floating point `8.5`, expected u32"},
      {"close_on_launch", "\"false\"", "invalid type: string \"false\", expected a boolean"},
      {"show_console", "0", "invalid type: integer `0`, expected a boolean"},
      {"java_paths", "{}", "invalid type: map, expected a sequence"},
      {"java_paths", "null", "invalid type: null, expected a sequence"},
  };
  for (const Case& c : cases) {
    std::string text = settings_with(c.key, c.value);
    if (c.error.empty()) {
      Settings settings = read_ok<Settings>(text);
      // The accepted value must come back digit for digit. Searching for key, colon and value
      // together keeps a match on another field's number from passing.
      EXPECT_NE(json::to_compact(settings).find("\"" + c.key + "\":" + c.value), std::string::npos);
    } else {
      expect_error<Settings>(text, c.error);
    }
  }
}

TEST(Settings, RequiredKeysAreNamedInTableOrder) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The first five rows each drop one required key, and the later ones do the same inside a Java
  // entry or a package. The row with only java_paths and show_console lacks three required keys;
  // the error names default_memory_mb, first in json_record(), whatever order the input uses. Most
  // rows lack standard_packages as well, which is never reported because it has a default.
  const std::vector<Case> cases = {
      {R"({"download_threads":8,"close_on_launch":false,"show_console":false,"java_paths":[]})",
       "missing field `default_memory_mb`"},
      {R"({"default_memory_mb":1,"close_on_launch":false,"show_console":false,"java_paths":[]})",
       "missing field `download_threads`"},
      {R"({"default_memory_mb":1,"download_threads":8,"show_console":false,"java_paths":[]})",
       "missing field `close_on_launch`"},
      {R"({"default_memory_mb":1,"download_threads":8,"close_on_launch":false,"java_paths":[]})",
       "missing field `show_console`"},
      {R"({"default_memory_mb":1,"download_threads":8,"close_on_launch":false,"show_console":false})",
       "missing field `java_paths`"},
      {R"({"java_paths":[],"show_console":false})", "missing field `default_memory_mb`"},
      {R"({"default_memory_mb":1,"download_threads":8,"close_on_launch":false,"show_console":false,"java_paths":[{"version":"v","is_auto":true}]})",
       "missing field `path`"},
      {R"({"default_memory_mb":1,"download_threads":8,"close_on_launch":false,"show_console":false,"java_paths":[{"path":"p","is_auto":true}]})",
       "missing field `version`"},
      {R"({"default_memory_mb":1,"download_threads":8,"close_on_launch":false,"show_console":false,"java_paths":[{"path":"p","version":"v"}]})",
       "missing field `is_auto`"},
      {R"({"default_memory_mb":1,"download_threads":8,"close_on_launch":false,"show_console":false,"java_paths":[],"standard_packages":[{"resource_type":"mod"}]})",
       "missing field `title`"},
      {R"({"default_memory_mb":1,"download_threads":8,"close_on_launch":false,"show_console":false,"java_paths":[],"standard_packages":[{"title":"t"}]})",
       "missing field `resource_type`"},
  };
  for (const Case& c : cases) expect_error<Settings>(c.text, c.error);
}

// A repeated key is an error even for standard_packages, the one key that may be absent; the
// second value does not replace the first.
TEST(Settings, EveryKeyMayAppearOnlyOnce) {
  const std::vector<std::pair<std::string, std::string>> settings_keys = {
      {"default_memory_mb", "1"}, {"download_threads", "1"}, {"close_on_launch", "true"},
      {"show_console", "true"},   {"java_paths", "[]"},      {"standard_packages", "[]"}};
  for (const auto& [key, value] : settings_keys) {
    // Inserting at size() - 1 puts the extra pair just before the closing brace. kCompact already
    // has all six keys, so each added pair is a second occurrence.
    std::string text = std::string(kCompact);
    text.insert(text.size() - 1, ",\"" + key + "\":" + value);
    expect_text_error<Settings>(text, "duplicate field `" + key + "`");
  }
  // The repeated key gets a value of the right type for its field, false for is_auto and "w" for
  // the two strings, so a type error cannot take the place of the duplicate error.
  for (std::string key : {"path", "version", "is_auto"}) {
    std::string text =
        settings_with("java_paths", R"([{"path":"p","version":"v","is_auto":true,")" + key + R"(":)" +
                                        (key == "is_auto" ? "false" : "\"w\"") + "}]");
    expect_text_error<Settings>(text, "duplicate field `" + key + "`");
  }
  for (std::string key : {"title", "resource_type"}) {
    std::string text = std::string(kWithoutPackages);
    // kWithoutPackages has no package list, so a whole one is added before the closing brace. Its
    // single entry is complete before the repeated key, which rules out a missing-field error.
    text.insert(text.size() - 1,
                R"(,"standard_packages":[{"title":"t","resource_type":"mod",")" + key + R"(":"x"}])");
    expect_text_error<Settings>(text, "duplicate field `" + key + "`");
  }
}

}  // namespace
}  // namespace fenro
