/*
 * Checks how VersionJson is read and written: a full document must survive both text forms,
 * optional parts may be left out, and faulty documents must fail with an exact message. The tests
 * do not depend on each other; they share the two constant texts and document(), which builds a
 * minimal document for cases that vary one part. The expected errors come from the JSON reader as
 * driven by the json_record tables. Adding, renaming or reordering a field there therefore changes
 * the texts and element counts expected here.
 */
#include "model/version_json.h"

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

// Keys stand in json_record order and empty optionals are spelled out as null, because the text
// has to match what is written back. The adjacent literals join without a line break, so the value
// is one line. The odd items at the end of "jvm" (7, null, true, a nested array) are there to show
// that templates of any JSON kind are kept.
constexpr std::string_view kVersionJsonCompact =
    R"({"id":"1.21.4","type":"release","mainClass":"net.minecraft.client.main.Main",)"
    R"("libraries":[{"name":"com.mojang:brigadier:1.3.10","downloads":{"artifact":{"path":"com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar","sha1":"d15b53a14cf20fdcaa98f731af5dda654452c010","size":78960,"url":"https://libraries.minecraft.net/com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar"},"classifiers":null},"rules":null,"natives":null,"url":null}],)"
    R"("downloads":{"client":{"sha1":"a7e5a6024bfd3cd614625aa05629adf760020304","size":27468498,"url":"https://piston-data.mojang.com/v1/objects/a7e5/client.jar"},"server":null},)"
    R"("arguments":{"game":["--username","${auth_player_name}",{"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"}],)"
    R"("jvm":[{"rules":[{"action":"allow","os":{"name":"osx"}}],"value":["-XstartOnFirstThread"]},"-cp","${classpath}",7,null,true,[1.5,-2]]},)"
    R"("minecraftArguments":null,)"
    R"("assetIndex":{"id":"19","sha1":"1b4d17b5","size":447032,"totalSize":809658311,"url":"https://piston-meta.mojang.com/19.json"},)"
    R"("assets":"19","javaVersion":{"component":"java-runtime-delta","majorVersion":21}})";

// The same document as kVersionJsonCompact and to be edited together with it. Line breaks and the
// two-space indent are part of the raw string, so reformatting this literal changes the expected
// output. Even the short array [1.5,-2] takes one line per item, and no newline follows the last
// brace.
constexpr std::string_view kVersionJsonPretty = R"({
  "id": "1.21.4",
  "type": "release",
  "mainClass": "net.minecraft.client.main.Main",
  "libraries": [
    {
      "name": "com.mojang:brigadier:1.3.10",
      "downloads": {
        "artifact": {
          "path": "com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar",
          "sha1": "d15b53a14cf20fdcaa98f731af5dda654452c010",
          "size": 78960,
          "url": "https://libraries.minecraft.net/com/mojang/brigadier/1.3.10/brigadier-1.3.10.jar"
        },
        "classifiers": null
      },
      "rules": null,
      "natives": null,
      "url": null
    }
  ],
  "downloads": {
    "client": {
      "sha1": "a7e5a6024bfd3cd614625aa05629adf760020304",
      "size": 27468498,
      "url": "https://piston-data.mojang.com/v1/objects/a7e5/client.jar"
    },
    "server": null
  },
  "arguments": {
    "game": [
      "--username",
      "${auth_player_name}",
      {
        "rules": [
          {
            "action": "allow",
            "features": {
              "is_demo_user": true
            }
          }
        ],
        "value": "--demo"
      }
    ],
    "jvm": [
      {
        "rules": [
          {
            "action": "allow",
            "os": {
              "name": "osx"
            }
          }
        ],
        "value": [
          "-XstartOnFirstThread"
        ]
      },
      "-cp",
      "${classpath}",
      7,
      null,
      true,
      [
        1.5,
        -2
      ]
    ]
  },
  "minecraftArguments": null,
  "assetIndex": {
    "id": "19",
    "sha1": "1b4d17b5",
    "size": 447032,
    "totalSize": 809658311,
    "url": "https://piston-meta.mojang.com/19.json"
  },
  "assets": "19",
  "javaVersion": {
    "component": "java-runtime-delta",
    "majorVersion": 21
  }
})";

// A small valid document with `extra` spliced in before the closing brace.
std::string document(std::string_view extra = "") {
  // A non-empty `extra` has to start with its own comma, since the fixed part ends right after
  // "assets". The text leaves out "arguments", "minecraftArguments" and "javaVersion", so a case
  // can add one of them without repeating a key; adding any other known top-level key makes a
  // duplicate.
  return R"({"id":"1.8.9","type":"release","mainClass":"net.minecraft.client.main.Main","libraries":[],)"
         R"("downloads":{"client":{"sha1":"h","size":1,"url":"u"}},)"
         R"("assetIndex":{"id":"1.8","sha1":"h","size":1,"totalSize":2,"url":"u"},"assets":"1.8")" +
         std::string(extra) + "}";
}

// The round trip alone would not notice two members swapped in both directions, so single members
// are also compared with the values in the text.
TEST(VersionJson, RoundTripsInBothForms) {
  expect_round_trip<VersionJson>(kVersionJsonCompact, kVersionJsonPretty);
  VersionJson version = read_ok<VersionJson>(kVersionJsonCompact);
  EXPECT_EQ(version.main_class, "net.minecraft.client.main.Main");
  // ASSERT rather than EXPECT where later lines depend on the result: it ends the test before an
  // empty optional is dereferenced or a short vector is indexed.
  ASSERT_EQ(version.libraries.size(), 1u);
  EXPECT_EQ(version.downloads.client.size, 27468498u);
  EXPECT_EQ(version.asset_index.total_size, 809658311u);
  ASSERT_TRUE(version.java_version.has_value());
  EXPECT_EQ(version.java_version->major_version, 21u);
  // Checks the outer optional before the two inner ones; && stops at the first empty one, so none
  // is dereferenced unchecked.
  ASSERT_TRUE(version.arguments && version.arguments->game && version.arguments->jvm);
  // The placeholder comes back as plain text: reading does not substitute anything inside ${...}.
  EXPECT_EQ(version.arguments->game->at(1), json::Value("${auth_player_name}"));
  // Seven items in document order: the rules object at 0, two strings at 1 and 2, then 7, null,
  // true and the nested array at 3 to 6.
  const std::vector<json::Value>& jvm = *version.arguments->jvm;
  ASSERT_EQ(jvm.size(), 7u);
  EXPECT_EQ(jvm[3], json::Value(7));
  // A null inside the list is an item of its own and keeps its place, unlike a null for the whole
  // list, which reads as no list.
  EXPECT_TRUE(jvm[4].is_null());
  EXPECT_EQ(jvm[5], json::Value(true));
  EXPECT_EQ(jvm[6], json::Value(json::Array{1.5, -2}));
}

// Covers the single command-line string and the structured lists, alone and together, and pins
// down when a list counts as absent.
TEST(VersionJson, OldAndNewArgumentForms) {
  VersionJson old_style = read_ok<VersionJson>(
      document(R"(,"minecraftArguments":"--username ${auth_player_name} --version ${version_name}")"));
  EXPECT_FALSE(old_style.arguments.has_value());
  // Compares an optional with a string, which is equal only if a value is present, so no separate
  // has_value check is needed.
  EXPECT_EQ(old_style.minecraft_arguments, "--username ${auth_player_name} --version ${version_name}");

  // The two forms do not exclude each other, and neither is dropped in favour of the other. The
  // empty "game" array gives a present but empty vector, while the missing "jvm" key gives no
  // vector at all.
  VersionJson both =
      read_ok<VersionJson>(document(R"(,"minecraftArguments":"--demo","arguments":{"game":[]})"));
  EXPECT_TRUE(both.minecraft_arguments.has_value());
  ASSERT_TRUE(both.arguments.has_value());
  ASSERT_TRUE(both.arguments->game.has_value());
  EXPECT_TRUE(both.arguments->game->empty());
  EXPECT_FALSE(both.arguments->jvm.has_value());

  // An empty object still counts as present: an optional without a value would not equal
  // Arguments{}. Both of its lists are empty optionals.
  VersionJson no_keys = read_ok<VersionJson>(document(R"(,"arguments":{})"));
  EXPECT_EQ(no_keys.arguments, Arguments{});

  // An explicit null for a list gives the same result as leaving its key out.
  VersionJson null_lists = read_ok<VersionJson>(document(R"(,"arguments":{"game":null,"jvm":null})"));
  EXPECT_EQ(null_lists.arguments, Arguments{});
}

TEST(VersionJson, OptionalPartsMayBeMissingOrNull) {
  // "logging" and "downloads_extra" are not in the table and are skipped, whatever their value;
  // the second also shows that a key sharing its beginning with a known one is not mistaken for
  // it. "server" is missing here, while "javaVersion" is null.
  VersionJson version =
      read_ok<VersionJson>(document(R"(,"javaVersion":null,"logging":{"client":{}},"downloads_extra":1)"));
  EXPECT_FALSE(version.java_version.has_value());
  EXPECT_FALSE(version.downloads.server.has_value());
  EXPECT_TRUE(version.libraries.empty());

  // Written out in full because document() fixes "downloads" without a server. The unknown
  // "client_mappings" comes before "client", so skipping a nested object must leave the reader at
  // the next key.
  VersionJson with_server = read_ok<VersionJson>(
      R"({"id":"i","type":"t","mainClass":"m","libraries":[],"downloads":{"client_mappings":{"x":1},)"
      R"("client":{"sha1":"c","size":0,"url":"u"},"server":{"sha1":"s","size":2,"url":"v"}},)"
      R"("assetIndex":{"id":"1","sha1":"h","size":1,"totalSize":2,"url":"u"},"assets":"1"})");
  ASSERT_TRUE(with_server.downloads.server.has_value());
  EXPECT_EQ(*with_server.downloads.server, (DownloadInfo{"s", 2, "v"}));
  // Zero is an accepted size and, because size is no optional, looks the same as the member's
  // default.
  EXPECT_EQ(with_server.downloads.client.size, 0u);
}

// Each document lacks exactly one required key, at the top level or inside a nested record. The
// message names the key alone and not the record it belongs to, so a missing "url" of the client
// reads just "missing field `url`".
TEST(VersionJson, RequiredKeysOfEveryLevel) {
  // These two fragments have no comma at either end; each case puts the commas in itself, which
  // lets it leave a whole fragment out.
  const std::string asset_index = R"("assetIndex":{"id":"1","sha1":"h","size":1,"totalSize":2,"url":"u"})";
  const std::string downloads = R"("downloads":{"client":{"sha1":"h","size":1,"url":"u"}})";
  struct Case {
    std::string text;
    std::string error;
  };
  // The cases with document() add a "javaVersion" that lacks one key: the record is optional as a
  // whole, but once it is there both of its keys are required.
  const std::vector<Case> cases = {
      {R"({"type":"t","mainClass":"m","libraries":[],)" + downloads + "," + asset_index + R"(,"assets":"a"})",
       "missing field `id`"},
      {R"({"id":"i","mainClass":"m","libraries":[],)" + downloads + "," + asset_index + R"(,"assets":"a"})",
       "missing field `type`"},
      {R"({"id":"i","type":"t","libraries":[],)" + downloads + "," + asset_index + R"(,"assets":"a"})",
       "missing field `mainClass`"},
      {R"({"id":"i","type":"t","mainClass":"m",)" + downloads + "," + asset_index + R"(,"assets":"a"})",
       "missing field `libraries`"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],)" + asset_index + R"(,"assets":"a"})",
       "missing field `downloads`"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],)" + downloads + R"(,"assets":"a"})",
       "missing field `assetIndex`"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],)" + downloads + "," + asset_index + "}",
       "missing field `assets`"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],"downloads":{"server":{"sha1":"h","size":1,"url":"u"}},)" +
           asset_index + R"(,"assets":"a"})",
       "missing field `client`"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],"downloads":{"client":{"size":1,"url":"u"}},)" +
           asset_index + R"(,"assets":"a"})",
       "missing field `sha1`"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],"downloads":{"client":{"sha1":"h","url":"u"}},)" +
           asset_index + R"(,"assets":"a"})",
       "missing field `size`"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],"downloads":{"client":{"sha1":"h","size":1}},)" +
           asset_index + R"(,"assets":"a"})",
       "missing field `url`"},
      {document(R"(,"javaVersion":{"component":"java-runtime-gamma"})"), "missing field `majorVersion`"},
      {document(R"(,"javaVersion":{"majorVersion":17})"), "missing field `component`"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],)" + downloads +
           R"(,"assetIndex":{"id":"1","sha1":"h","size":1,"url":"u"},"assets":"a"})",
       "missing field `totalSize`"},
  };
  for (const Case& c : cases) expect_error<VersionJson>(c.text, c.error);
}

// Wrong JSON kinds and numbers outside the member's type, each with its exact message.
TEST(VersionJson, KindsAndRanges) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  // Several documents here also lack required keys such as "assetIndex", yet the expected error is
  // about the bad value: it is met while reading, before missing keys are reported. An empty array
  // is judged by its length, so the counts 2, 3 and 10 are the numbers of fields in the tables and
  // change with them; null is rejected for its kind. A number with a fraction part, even 17.0, is
  // no integer.
  const std::vector<Case> cases = {
      {document(R"(,"javaVersion":{"component":"c","majorVersion":4294967295})"), ""},
      {document(R"(,"javaVersion":{"component":"c","majorVersion":4294967296})"),
       "invalid value: integer `4294967296`, expected u32"},
      {document(R"(,"javaVersion":{"component":"c","majorVersion":-1})"),
       "invalid value: integer `-1`, expected u32"},
      {document(R"(,"javaVersion":{"component":"c","majorVersion":17.0})"),
       "invalid type: floating point `17.0`, expected u32"},
      {document(R"(,"arguments":{"game":"--demo"})"),
       R"(invalid type: string "--demo", expected a sequence)"},
      {document(R"(,"arguments":{"jvm":{}})"), "invalid type: map, expected a sequence"},
      {document(R"(,"arguments":[])"), "invalid length 0, expected struct Arguments with 2 elements"},
      {document(R"(,"javaVersion":[])"), "invalid length 0, expected struct JavaVersionReq with 2 elements"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":null})",
       "invalid type: null, expected a sequence"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":["org.lwjgl:lwjgl:3.3.3"]})",
       R"(invalid type: string "org.lwjgl:lwjgl:3.3.3", expected struct Library)"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],"downloads":{"client":{"sha1":"h","size":-1,"url":"u"}}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],"downloads":{"client":{"sha1":"h","size":1.5,"url":"u"}}})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],"downloads":[]})",
       "invalid length 0, expected struct Downloads with 2 elements"},
      {R"({"id":"i","type":"t","mainClass":"m","libraries":[],"downloads":{"client":[]}})",
       "invalid length 0, expected struct DownloadInfo with 3 elements"},
      {"[]", "invalid length 0, expected struct VersionJson with 10 elements"},
      {"null", "invalid type: null, expected struct VersionJson"},
  };
  for (const Case& c : cases) {
    if (c.error.empty()) {
      // Only the first case has an empty error, so the value expected below is its 4294967295, the
      // largest 32-bit unsigned number. Another accepted case would need the same majorVersion or
      // its own check.
      VersionJson version = read_ok<VersionJson>(c.text);
      ASSERT_TRUE(version.java_version.has_value());
      EXPECT_EQ(version.java_version->major_version, 4294967295u);
    } else {
      expect_error<VersionJson>(c.text, c.error);
    }
  }
}

// A repeated key is an error rather than the last or first value winning.
TEST(VersionJson, EveryKeyMayAppearOnlyOnce) {
  // Keys that document() already holds are repeated by giving them once more; keys it lacks are
  // given twice. A null counts as an appearance, so "arguments":null followed by another null is
  // still a duplicate.
  const std::vector<std::pair<std::string, std::string>> repeats = {
      {R"(,"id":"x")", "id"},
      {R"(,"type":"x")", "type"},
      {R"(,"mainClass":"x")", "mainClass"},
      {R"(,"libraries":[])", "libraries"},
      {R"(,"downloads":{"client":{"sha1":"h","size":1,"url":"u"}})", "downloads"},
      {R"(,"arguments":null,"arguments":null)", "arguments"},
      {R"(,"minecraftArguments":null,"minecraftArguments":"x")", "minecraftArguments"},
      {R"(,"assetIndex":{"id":"1","sha1":"h","size":1,"totalSize":2,"url":"u"})", "assetIndex"},
      {R"(,"assets":"x")", "assets"},
      {R"(,"javaVersion":null,"javaVersion":null)", "javaVersion"},
      {R"(,"arguments":{"game":[],"game":[]})", "game"},
      {R"(,"arguments":{"jvm":null,"jvm":[]})", "jvm"},
      {R"(,"javaVersion":{"component":"c","component":"c","majorVersion":1})", "component"},
      {R"(,"javaVersion":{"component":"c","majorVersion":1,"majorVersion":1})", "majorVersion"},
  };
  for (const auto& [extra, key] : repeats) {
    // The pair's second part is the bare key, from which the whole message is built.
    expect_text_error<VersionJson>(document(extra), "duplicate field `" + key + "`");
  }
  // These two texts lack most required keys, and the duplicate is still what gets reported,
  // because it is found before the end of the enclosing object.
  expect_text_error<VersionJson>(
      R"({"downloads":{"client":{"sha1":"h","size":1,"url":"u"},"server":null,"server":null}})",
      "duplicate field `server`");
  // The same rule one level deeper, inside the client's own record.
  expect_text_error<VersionJson>(R"({"downloads":{"client":{"sha1":"h","size":1,"url":"u","url":"u"}}})",
                                 "duplicate field `url`");
}

}  // namespace
}  // namespace fenro
