/*
 * Reads library entries from JSON text and checks the resulting structs, the text they are written
 * back as, and the exact error for input that does not fit. Two constants hold one entry in
 * compact and in indented form for the round trip; the other tests use short texts that each
 * isolate one rule. Together they pin three kinds of leniency that are easy to confuse: unknown
 * keys are ignored, optional members may be missing or null, and repeated keys are accepted in
 * maps but not in records.
 */
#include "model/library.h"

#include <gtest/gtest.h>

#include <map>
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

// Keys stand in the order of the json_record tables, and absent optionals are spelled out as null,
// because the writer must reproduce this text exactly. Map keys are in ascending order for the
// same reason: std::map iterates sorted, so natives-linux has to come before natives-windows. The
// three rules cover no os at all, an os with only a name, and an os with only an arch.
constexpr std::string_view kLibraryCompact =
    R"({"name":"org.lwjgl:lwjgl:3.3.3","downloads":{)"
    R"("artifact":{"path":"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar","sha1":"29589b5f87ed335a6c7e7ee6a5775f81f97ecb84","size":785029,"url":"https://libraries.minecraft.net/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"},)"
    R"("classifiers":{"natives-linux":{"path":"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar","sha1":"1713758e3660ba66e1e954396fd18126038b33c0","size":114627,"url":"https://libraries.minecraft.net/n-l.jar"},)"
    R"("natives-windows":{"path":"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar","sha1":"e449e28b4891fc423c54c85fbc5bb0b9efece67a","size":165442,"url":"https://libraries.minecraft.net/n-w.jar"}}},)"
    R"("rules":[{"action":"allow","os":null},{"action":"disallow","os":{"name":"osx","arch":null}},{"action":"allow","os":{"name":null,"arch":"x86"}}],)"
    R"("natives":{"linux":"natives-linux","windows":"natives-windows"},"url":null})";

// The same entry as the compact constant, indented by two spaces per level. A change to one
// constant has to be made in the other as well.
constexpr std::string_view kLibraryPretty = R"({
  "name": "org.lwjgl:lwjgl:3.3.3",
  "downloads": {
    "artifact": {
      "path": "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
      "sha1": "29589b5f87ed335a6c7e7ee6a5775f81f97ecb84",
      "size": 785029,
      "url": "https://libraries.minecraft.net/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"
    },
    "classifiers": {
      "natives-linux": {
        "path": "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar",
        "sha1": "1713758e3660ba66e1e954396fd18126038b33c0",
        "size": 114627,
        "url": "https://libraries.minecraft.net/n-l.jar"
      },
      "natives-windows": {
        "path": "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar",
        "sha1": "e449e28b4891fc423c54c85fbc5bb0b9efece67a",
        "size": 165442,
        "url": "https://libraries.minecraft.net/n-w.jar"
      }
    }
  },
  "rules": [
    {
      "action": "allow",
      "os": null
    },
    {
      "action": "disallow",
      "os": {
        "name": "osx",
        "arch": null
      }
    },
    {
      "action": "allow",
      "os": {
        "name": null,
        "arch": "x86"
      }
    }
  ],
  "natives": {
    "linux": "natives-linux",
    "windows": "natives-windows"
  },
  "url": null
})";

TEST(Library, RoundTripsInBothForms) {
  expect_round_trip<Library>(kLibraryCompact, kLibraryPretty);
  Library library = read_ok<Library>(kLibraryCompact);
  // Stops the test here if a level is absent, since the lines below dereference these optionals.
  ASSERT_TRUE(library.downloads && library.downloads->artifact && library.downloads->classifiers);
  EXPECT_EQ(library.downloads->artifact->size, 785029u);
  EXPECT_EQ(library.downloads->classifiers->at("natives-windows").sha1,
            "e449e28b4891fc423c54c85fbc5bb0b9efece67a");
  ASSERT_TRUE(library.rules.has_value());
  ASSERT_EQ(library.rules->size(), 3u);
  // The JSON null for os reads as an empty optional, not as an OsRule without conditions.
  EXPECT_FALSE((*library.rules)[0].os.has_value());
  EXPECT_EQ((*library.rules)[1].os->name, "osx");
  EXPECT_EQ((*library.rules)[2].os->arch, "x86");
  EXPECT_EQ(library.natives->at("linux"), "natives-linux");
}

TEST(Library, OnlyTheNameIsRequired) {
  // The keys sha1 and size belong to Artifact, not to Library, so at this level they are unknown
  // and get ignored. The comparison below proves that they leave no trace.
  Library bare = read_ok<Library>(R"({"name":"net.fabricmc:fabric-loader:0.16.9","sha1":"x","size":1})");
  EXPECT_EQ(bare, (Library{"net.fabricmc:fabric-loader:0.16.9", std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt}));
  expect_error<Library>(R"({"url":"https://maven.fabricmc.net/"})", "missing field `name`");
  // A record may also be given as an array of its fields in table order, so an empty array is
  // reported as a wrong length and not as a wrong type. The 5 is the number of fields in Library's
  // table and changes with it.
  expect_error<Library>("[]", "invalid length 0, expected struct Library with 5 elements");

  Library downloads_empty = read_ok<Library>(R"({"name":"a:b:1","downloads":{}})");
  ASSERT_TRUE(downloads_empty.downloads.has_value());
  // An empty object gives a present LibraryDownloads whose two members are both empty, which is
  // not the same as having no downloads.
  EXPECT_EQ(*downloads_empty.downloads, LibraryDownloads{});

  Library only_classifiers = read_ok<Library>(
      R"({"name":"a:b:1","downloads":{"classifiers":{"natives-osx":{"path":"p","sha1":"s","size":0,"url":"u"}}}})");
  EXPECT_FALSE(only_classifiers.downloads->artifact.has_value());
  EXPECT_EQ(only_classifiers.downloads->classifiers,
            (std::map<std::string, Artifact>{{"natives-osx", Artifact{"p", "s", 0, "u"}}}));
}

// Keys of a map are data, so a repeat replaces the earlier entry. Keys of a record are fields, and
// there a repeat is an error, as EveryKeyMayAppearOnlyOnce checks.
TEST(Library, RepeatedMapKeysKeepTheLaterValue) {
  Library library = read_ok<Library>(
      R"({"name":"a:b:1","natives":{"windows":"natives-windows-old","windows":"natives-windows"},)"
      R"("downloads":{"classifiers":{"c":{"path":"p1","sha1":"s","size":1,"url":"u"},"c":{"path":"p2","sha1":"s","size":2,"url":"u"}}}})");
  EXPECT_EQ(library.natives, (std::map<std::string, std::string>{{"windows", "natives-windows"}}));
  // The whole entry is replaced, path included, and not merged with the earlier one.
  EXPECT_EQ(library.downloads->classifiers->at("c").path, "p2");
}

// Code that evaluates rules can tell an empty list from no list: [] gives a present, empty vector,
// while null gives an empty optional just like a missing key.
TEST(Library, RulesEmptyDiffersFromAbsent) {
  Library empty = read_ok<Library>(R"({"name":"a:b:1","rules":[]})");
  ASSERT_TRUE(empty.rules.has_value());
  EXPECT_TRUE(empty.rules->empty());
  Library null_rules = read_ok<Library>(R"({"name":"a:b:1","rules":null})");
  EXPECT_FALSE(null_rules.rules.has_value());

  Library os_shapes = read_ok<Library>(
      R"({"name":"a:b:1","rules":[{"action":"allow","os":{}},{"action":"allow","os":{"name":"windows","version":"^10\\.","arch":"x86"}}]})");
  // An empty os object is kept as a present OsRule with neither name nor arch set. In the second
  // rule the version key is dropped, because OsRule has no such field.
  EXPECT_EQ((*os_shapes.rules)[0].os, OsRule{});
  EXPECT_EQ((*os_shapes.rules)[1].os, (OsRule{"windows", "x86"}));
}

TEST(Library, BadShapesFailTheLibrary) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The error names the innermost type that did not fit, while the whole library fails. Arrays in
  // place of records go through the positional form: ["allow"] has 1 of Rule's 2 elements, and
  // ["p","s",1] has 3 of Artifact's 4. An object in place of a list has no such second reading and
  // is a type error. Optional applies to the member only, so a null inside the natives or
  // classifiers map is rejected.
  const std::vector<Case> cases = {
      {R"({"name":"a:b:1","natives":{"linux":null}})", "invalid type: null, expected a string"},
      {R"({"name":"a:b:1","natives":{"linux":3}})", "invalid type: integer `3`, expected a string"},
      {R"({"name":"a:b:1","natives":["linux"]})", "invalid type: sequence, expected a map"},
      {R"({"name":"a:b:1","downloads":{"classifiers":{"c":null}}})",
       "invalid type: null, expected struct Artifact"},
      {R"({"name":"a:b:1","downloads":{"classifiers":"c"}})", R"(invalid type: string "c", expected a map)"},
      {R"({"name":"a:b:1","rules":{}})", "invalid type: map, expected a sequence"},
      {R"({"name":"a:b:1","rules":[{"os":{"name":"osx"}}]})", "missing field `action`"},
      {R"({"name":"a:b:1","rules":[{"action":"allow","os":"osx"}]})",
       R"(invalid type: string "osx", expected struct OsRule)"},
      {R"({"name":"a:b:1","rules":[["allow"]]})", "invalid length 1, expected struct Rule with 2 elements"},
      {R"({"name":"a:b:1","rules":[{"action":"allow","os":[]}]})",
       "invalid length 0, expected struct OsRule with 2 elements"},
      {R"({"name":"a:b:1","downloads":[]})",
       "invalid length 0, expected struct LibraryDownloads with 2 elements"},
      {R"({"name":"a:b:1","downloads":{"artifact":["p","s",1]}})",
       "invalid length 3, expected struct Artifact with 4 elements"},
  };
  for (const Case& c : cases) expect_error<Library>(c.text, c.error);
}

TEST(Library, ArtifactNeedsAllFourKeysAndAnUnsignedSize) {
  struct Case {
    std::string artifact;
    std::string error;
  };
  // A size of -1 is an integer outside the range and gives "invalid value", whereas 1.5 is not an
  // integer at all and gives "invalid type".
  const std::vector<Case> cases = {
      {R"({"sha1":"s","size":1,"url":"u"})", "missing field `path`"},
      {R"({"path":"p","size":1,"url":"u"})", "missing field `sha1`"},
      {R"({"path":"p","sha1":"s","url":"u"})", "missing field `size`"},
      {R"({"path":"p","sha1":"s","size":1})", "missing field `url`"},
      {R"({"path":"p","sha1":"s","size":-1,"url":"u"})", "invalid value: integer `-1`, expected u64"},
      {R"({"path":"p","sha1":"s","size":1.5,"url":"u"})", "invalid type: floating point `1.5`, expected u64"},
  };
  for (const Case& c : cases) {
    // Also when the library names its own repository.
    expect_error<Library>(
        R"({"name":"a:b:1","url":"https://maven/","downloads":{"artifact":)" + c.artifact + "}}", c.error);
  }
  // Zero is the lower bound of the unsigned size and is accepted, so it must not be mistaken for a
  // missing key.
  Library zero = read_ok<Library>(
      R"({"name":"a:b:1","downloads":{"artifact":{"path":"p","sha1":"s","size":0,"url":"u"}}})");
  EXPECT_EQ(zero.downloads->artifact->size, 0u);
}

TEST(Library, EveryKeyMayAppearOnlyOnce) {
  // Each pair is a text and the repeated key the error must name, at whatever depth it occurs.
  // Repeats fail even when both values are equal or null: with "url":null,"url":"u" the first null
  // already counts as an occurrence, so the reader cannot decide by whether the member is set.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"name":"a","name":"a"})", "name"},
      {R"({"name":"a","url":null,"url":"u"})", "url"},
      {R"({"name":"a","rules":[],"rules":[]})", "rules"},
      {R"({"name":"a","natives":{},"natives":{}})", "natives"},
      {R"({"name":"a","downloads":{},"downloads":{}})", "downloads"},
      {R"({"name":"a","downloads":{"artifact":null,"artifact":null}})", "artifact"},
      {R"({"name":"a","downloads":{"classifiers":{},"classifiers":{}}})", "classifiers"},
      {R"({"name":"a","downloads":{"artifact":{"path":"p","path":"p","sha1":"s","size":1,"url":"u"}}})",
       "path"},
      {R"({"name":"a","downloads":{"artifact":{"path":"p","sha1":"s","size":1,"size":1,"url":"u"}}})",
       "size"},
      {R"({"name":"a","rules":[{"action":"allow","action":"allow"}]})", "action"},
      {R"({"name":"a","rules":[{"action":"allow","os":null,"os":null}]})", "os"},
      {R"({"name":"a","rules":[{"action":"allow","os":{"arch":"x","arch":"x"}}]})", "arch"},
  };
  // Checked on text only, because a generic value no longer holds the earlier occurrence of a
  // repeated key.
  for (const auto& [text, key] : cases) expect_text_error<Library>(text, "duplicate field `" + key + "`");
}

}  // namespace
}  // namespace fenro
