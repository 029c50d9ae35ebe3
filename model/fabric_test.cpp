/*
 * Checks the Fabric records against literal JSON: valid documents are read and written back in
 * compact and pretty form, and broken ones must give an exact error text. The fixtures at the top
 * hold the same data in both forms, so a change to a record's table means changing both. Most
 * error cases share a small valid document and spoil one thing in it, which ties the expected
 * message to that one change. Duplicate keys go through a separate helper, because a generic JSON
 * value keeps its members in a map and cannot hold the same key twice.
 */
#include "model/fabric.h"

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

// The second entry's build is 4294967295, the largest value a 32-bit unsigned member holds, so the
// round trip covers the upper edge.
constexpr std::string_view kLoaderListCompact =
    R"([{"loader":{"separator":".","build":9,"maven":"net.fabricmc:fabric-loader:0.16.9","version":"0.16.9","stable":true}},)"
    R"({"loader":{"separator":"+build.","build":4294967295,"maven":"net.fabricmc:fabric-loader:0.17.0-beta.1","version":"0.17.0-beta.1","stable":false}}])";

// The same two entries in the pretty form: two-space indent and no line feed after the closing
// bracket.
constexpr std::string_view kLoaderListPretty = R"([
  {
    "loader": {
      "separator": ".",
      "build": 9,
      "maven": "net.fabricmc:fabric-loader:0.16.9",
      "version": "0.16.9",
      "stable": true
    }
  },
  {
    "loader": {
      "separator": "+build.",
      "build": 4294967295,
      "maven": "net.fabricmc:fabric-loader:0.17.0-beta.1",
      "version": "0.17.0-beta.1",
      "stable": false
    }
  }
])";

// One library has a url and the other an explicit null, so both states of the optional member are
// written. The jvm argument has a space after the equals sign and another at its end, which must
// survive unchanged.
constexpr std::string_view kFabricProfileCompact =
    R"({"id":"fabric-loader-0.16.9-1.21.4","mainClass":"net.fabricmc.loader.impl.launch.knot.KnotClient",)"
    R"("libraries":[{"name":"org.ow2.asm:asm:9.7.1","url":"https://maven.fabricmc.net/"},)"
    R"({"name":"net.minecraft:launchwrapper:1.12","url":null}],)"
    R"("arguments":{"jvm":["-DFabricMcEmu= net.minecraft.client.main.Main "]}})";

constexpr std::string_view kFabricProfilePretty = R"({
  "id": "fabric-loader-0.16.9-1.21.4",
  "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
  "libraries": [
    {
      "name": "org.ow2.asm:asm:9.7.1",
      "url": "https://maven.fabricmc.net/"
    },
    {
      "name": "net.minecraft:launchwrapper:1.12",
      "url": null
    }
  ],
  "arguments": {
    "jvm": [
      "-DFabricMcEmu= net.minecraft.client.main.Main "
    ]
  }
})";

TEST(FabricLoaderVersion, ListRoundTripsInBothForms) {
  expect_round_trip<std::vector<FabricLoaderVersion>>(kLoaderListCompact, kLoaderListPretty);
  std::vector<FabricLoaderVersion> list = read_ok<std::vector<FabricLoaderVersion>>(kLoaderListCompact);
  // An ASSERT, since the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].loader.version, "0.16.9");
  EXPECT_TRUE(list[0].loader.stable);
  EXPECT_EQ(list[1].loader.build, 4294967295u);
}

// Unknown keys sit both inside the loader object and beside it. Writing the list back shows that
// neither level kept them.
TEST(FabricLoaderVersion, ServiceKeysBesidesTheRecordsAreDropped) {
  std::vector<FabricLoaderVersion> list = read_ok<std::vector<FabricLoaderVersion>>(
      R"([{"loader":{"separator":".","build":9,"maven":"m","version":"0.16.9","stable":true,"extra":[]},)"
      R"("intermediary":{"maven":"net.fabricmc:intermediary:1.21.4","version":"1.21.4","stable":true},)"
      R"("launcherMeta":{"version":2,"libraries":{"client":[],"common":[]}}}])");
  EXPECT_EQ(json::to_compact(list),
            R"([{"loader":{"separator":".","build":9,"maven":"m","version":"0.16.9","stable":true}}])");
  EXPECT_EQ(json::to_compact(read_ok<std::vector<FabricLoaderVersion>>("[]")), "[]");
}

TEST(FabricLoaderVersion, BadEntriesFailTheWholeList) {
  // A valid entry that goes in front of each bad one, so a reader that skipped bad entries and
  // returned the rest would be caught.
  const std::string good =
      R"({"loader":{"separator":".","build":1,"maven":"m","version":"v","stable":true}})";
  struct Case {
    std::string entry;
    std::string error;
  };
  // The numbers probe the edges of the build member: 4294967296 is one past the largest value, -1
  // is below zero, and 1.0 counts as floating point although it is whole. The last two cases are
  // arrays, which are read as the positional form, so they fail on their length (4 instead of 5, 0
  // instead of 1) and not on their type.
  const std::vector<Case> cases = {
      {R"({"loader":{"separator":".","build":4294967296,"maven":"m","version":"v","stable":true}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"loader":{"separator":".","build":-1,"maven":"m","version":"v","stable":true}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"loader":{"separator":".","build":1.0,"maven":"m","version":"v","stable":true}})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"loader":{"separator":".","build":1,"maven":"m","version":"v","stable":"true"}})",
       R"(invalid type: string "true", expected a boolean)"},
      {R"({"intermediary":{}})", "missing field `loader`"},
      {R"({"loader":{"build":1,"maven":"m","version":"v","stable":true}})", "missing field `separator`"},
      {R"({"loader":{"separator":".","maven":"m","version":"v","stable":true}})", "missing field `build`"},
      {R"({"loader":{"separator":".","build":1,"version":"v","stable":true}})", "missing field `maven`"},
      {R"({"loader":{"separator":".","build":1,"maven":"m","stable":true}})", "missing field `version`"},
      {R"({"loader":{"separator":".","build":1,"maven":"m","version":"v"}})", "missing field `stable`"},
      {R"({"loader":[".",1,"m","v"]})", "invalid length 4, expected struct FabricLoader with 5 elements"},
      {"[]", "invalid length 0, expected struct FabricLoaderVersion with 1 element"},
  };
  for (const Case& c : cases) {
    expect_error<std::vector<FabricLoaderVersion>>("[" + good + "," + c.entry + "]", c.error);
  }
  for (std::string key : {"separator", "build", "maven", "version", "stable"}) {
    // The repeated key gets a value of the right kind, so that the error can come from the
    // repetition and not from a type mismatch. For "build" the loader object ends in
    // "stable":true,"build":2.
    std::string value = key == "build" ? "2" : key == "stable" ? "false" : "\"x\"";
    expect_text_error<std::vector<FabricLoaderVersion>>(
        R"([{"loader":{"separator":".","build":1,"maven":"m","version":"v","stable":true,")" + key +
            "\":" + value + "}}]",
        "duplicate field `" + key + "`");
  }
  // Dropping the last brace of one copy and the first brace of the other, then joining them with a
  // comma, makes a single object with two "loader" keys.
  expect_text_error<std::vector<FabricLoaderVersion>>(
      "[" + good.substr(0, good.size() - 1) + "," + good.substr(1) + "]", "duplicate field `loader`");
}

TEST(FabricVersionJson, RoundTripsInBothForms) {
  expect_round_trip<FabricVersionJson>(kFabricProfileCompact, kFabricProfilePretty);
  FabricVersionJson profile = read_ok<FabricVersionJson>(kFabricProfileCompact);
  EXPECT_EQ(profile.main_class, "net.fabricmc.loader.impl.launch.knot.KnotClient");
  ASSERT_EQ(profile.libraries.size(), 2u);
  // Compares an optional with a text, so an absent url would fail here as well.
  EXPECT_EQ(profile.libraries[0].url, "https://maven.fabricmc.net/");
  EXPECT_FALSE(profile.libraries[1].url.has_value());
}

TEST(FabricVersionJson, ArgumentsInEveryShapeTheServiceSends) {
  // Left without its closing brace; the tails below supply it. The inheritsFrom, releaseTime and
  // type keys have no member in the record and must not disturb the read.
  const std::string head =
      R"({"id":"i","inheritsFrom":"1.21.4","releaseTime":"r","type":"release","mainClass":"m","libraries":[])";
  // Four ways to have no jvm list: no arguments key, null arguments, an object without jvm, and a
  // null jvm. The first two leave arguments itself empty, the other two give arguments whose jvm
  // is empty.
  for (std::string_view tail :
       {"}", R"(,"arguments":null})", R"(,"arguments":{"game":[]}})", R"(,"arguments":{"jvm":null}})"}) {
    FabricVersionJson profile = read_ok<FabricVersionJson>(head + std::string(tail));
    // Tests arguments before reaching into it, so one check fits all four shapes.
    EXPECT_FALSE(profile.arguments && profile.arguments->jvm) << tail;
  }
  FabricVersionJson with_jvm = read_ok<FabricVersionJson>(head + R"(,"arguments":{"jvm":["-Da=b","-Dc"]}})");
  // Must stop the test on failure, because the next line dereferences both optionals.
  ASSERT_TRUE(with_jvm.arguments && with_jvm.arguments->jvm);
  EXPECT_EQ(*with_jvm.arguments->jvm, (std::vector<std::string>{"-Da=b", "-Dc"}));

  // One element of the wrong kind fails the whole profile; the good "-Da" before it is not kept.
  expect_error<FabricVersionJson>(head + R"(,"arguments":{"jvm":["-Da",1]}})",
                                  "invalid type: integer `1`, expected a string");
  expect_error<FabricVersionJson>(head + R"(,"arguments":{"jvm":"-Da"}})",
                                  R"(invalid type: string "-Da", expected a sequence)");
  // An empty array counts as a positional FabricArguments with no elements, hence a length error
  // where a type error might be expected.
  expect_error<FabricVersionJson>(head + R"(,"arguments":[]})",
                                  "invalid length 0, expected struct FabricArguments with 1 element");
}

TEST(FabricVersionJson, RequiredKeys) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The positional cases show that optional members still count: a library needs 2 elements
  // although url may be null, and a profile needs 4 although arguments may be null. A missing name
  // inside a library is reported just like a missing key of the profile itself.
  const std::vector<Case> cases = {
      {R"({"mainClass":"m","libraries":[]})", "missing field `id`"},
      {R"({"id":"i","libraries":[]})", "missing field `mainClass`"},
      {R"({"id":"i","mainClass":"m"})", "missing field `libraries`"},
      {R"({"id":"i","mainClass":"m","libraries":[{"url":"https://maven.fabricmc.net/"}]})",
       "missing field `name`"},
      {R"({"id":"i","mainClass":"m","libraries":[["a:b:1"]]})",
       "invalid length 1, expected struct FabricLibrary with 2 elements"},
      {R"({"id":"i","mainClass":"m","libraries":{}})", "invalid type: map, expected a sequence"},
      {R"(["i","m"])", "invalid length 2, expected struct FabricVersionJson with 4 elements"},
  };
  for (const Case& c : cases) expect_error<FabricVersionJson>(c.text, c.error);
  for (std::string key : {"id", "mainClass", "libraries", "arguments"}) {
    // Again a value of the right kind for each key: a list for libraries, null for arguments, a
    // text for the other two.
    std::string value = key == "libraries" ? "[]" : key == "arguments" ? "null" : "\"x\"";
    expect_text_error<FabricVersionJson>(
        R"({"id":"i","mainClass":"m","libraries":[],"arguments":null,")" + key + "\":" + value + "}",
        "duplicate field `" + key + "`");
  }
  // The first url is null, so this shows that a key seen with null still counts as seen; a reader
  // that only checked whether the member was filled would let the second one through.
  expect_text_error<FabricVersionJson>(
      R"({"id":"i","mainClass":"m","libraries":[{"name":"a","url":null,"url":"u"}]})",
      "duplicate field `url`");
  // The same rule one level further down, inside the arguments object.
  expect_text_error<FabricVersionJson>(
      R"({"id":"i","mainClass":"m","libraries":[],"arguments":{"jvm":[],"jvm":[]}})",
      "duplicate field `jvm`");
}

}  // namespace
}  // namespace fenro
