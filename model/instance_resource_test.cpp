/*
 * Checks the InstanceResource record and the small helpers beside it. The first part reads literal
 * JSON lists, writes them back in both forms and compares exact error texts, with special
 * attention to file_size and hashes, which are left out when unknown while the other optional
 * members are written as null. The last two tests cover the type-to-folder lookup in both
 * directions and the rule for which entries can be installed. Expected texts depend on the order
 * of the record's table, so adding or moving a field there has to be matched here.
 */
#include "model/instance_resource.h"

#include <gtest/gtest.h>

#include <optional>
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

// Both entries share a slug, and the second has null in each optional member shown. Neither
// mentions file_size or hashes, so the round trip also proves that the writers add no such keys.
// The name holds a plain "+" while the address holds "%2B"; both must come back as they were.
constexpr std::string_view kResourcesCompact =
    R"([{"slug":"sodium","title":"Sodium","icon_url":"https://cdn.modrinth.com/data/AANobbMI/icon.png",)"
    R"("resource_type":"mod","enabled":true,"version_id":"c3YkZvne",)"
    R"("file_name":"sodium-fabric-0.6.5+mc1.21.4.jar",)"
    R"("file_url":"https://cdn.modrinth.com/data/AANobbMI/versions/c3YkZvne/sodium-fabric-0.6.5%2Bmc1.21.4.jar"},)"
    R"({"slug":"sodium","title":"Sodium [copy]","icon_url":null,"resource_type":"shader","enabled":false,)"
    R"("version_id":null,"file_name":null,"file_url":null}])";

// The same two entries as above in the pretty form; keep the two texts in step.
constexpr std::string_view kResourcesPretty = R"([
  {
    "slug": "sodium",
    "title": "Sodium",
    "icon_url": "https://cdn.modrinth.com/data/AANobbMI/icon.png",
    "resource_type": "mod",
    "enabled": true,
    "version_id": "c3YkZvne",
    "file_name": "sodium-fabric-0.6.5+mc1.21.4.jar",
    "file_url": "https://cdn.modrinth.com/data/AANobbMI/versions/c3YkZvne/sodium-fabric-0.6.5%2Bmc1.21.4.jar"
  },
  {
    "slug": "sodium",
    "title": "Sodium [copy]",
    "icon_url": null,
    "resource_type": "shader",
    "enabled": false,
    "version_id": null,
    "file_name": null,
    "file_url": null
  }
])";

TEST(InstanceResource, ListRoundTripsInBothFormsKeepingRepeatedSlugs) {
  expect_round_trip<std::vector<InstanceResource>>(kResourcesCompact, kResourcesPretty);
  std::vector<InstanceResource> list = read_ok<std::vector<InstanceResource>>(kResourcesPretty);
  // Guards the indexing below, which would be out of bounds on a shorter list.
  ASSERT_EQ(list.size(), 2u);
  // Two entries with one slug must both survive, in their order: the list is not keyed by slug.
  EXPECT_EQ(list[0].slug, list[1].slug);
  EXPECT_EQ(list[0].title, "Sodium");
  EXPECT_EQ(list[1].title, "Sodium [copy]");
  EXPECT_EQ(list[0].file_name, "sodium-fabric-0.6.5+mc1.21.4.jar");
  EXPECT_FALSE(list[1].version_id.has_value());
}

// The input has its keys in another order, lacks the optional ones and carries an unknown "extra".
// The output follows the table's order, fills four missing members with null and drops the unknown
// key.
TEST(InstanceResource, MinimalEntryIsWrittenBackWithNulls) {
  std::vector<InstanceResource> list = read_ok<std::vector<InstanceResource>>(
      R"([{"enabled":true,"resource_type":"resourcepack","title":"Faithful","slug":"faithful-32x","extra":{"a":[1]}}])");
  EXPECT_EQ(json::to_compact(list),
            R"([{"slug":"faithful-32x","title":"Faithful","icon_url":null,"resource_type":"resourcepack",)"
            R"("enabled":true,"version_id":null,"file_name":null,"file_url":null}])");
  // An empty list has no line break inside, even in the pretty form.
  EXPECT_EQ(json::to_pretty(std::vector<InstanceResource>{}), "[]");
}

// What a pack or Modrinth says about the file: kept when known, and a list that never knew it
// reads and is written back exactly as before (the test above).
TEST(InstanceResource, FileSizeAndHashesAreKeptWhenKnown) {
  // Texts of the real digest lengths, 40 and 128. The record itself holds them as plain strings;
  // the check for hex digits and length belongs to published_hashes, not to this reader.
  const std::string sha1(40, 'a'), sha512(128, 'f');
  // The first entry knows the size and both digests, the second just a sha512. The second must
  // therefore come back without a file_size key and without a sha1 key inside hashes.
  const std::string compact =
      R"([{"slug":"sodium","title":"Sodium","icon_url":null,"resource_type":"mod","enabled":true,)"
      R"("version_id":"v","file_name":"sodium.jar","file_url":"https://x/sodium.jar","file_size":1234,)"
      R"("hashes":{"sha1":")" +
      sha1 + R"(","sha512":")" + sha512 +
      R"("}},)"
      R"({"slug":"lith","title":"Lithium","icon_url":null,"resource_type":"mod","enabled":true,)"
      R"("version_id":null,"file_name":"l.jar","file_url":"https://x/l.jar","hashes":{"sha512":")" +
      sha512 + R"("}}])";
  // The pretty form nests hashes one level deeper than the entry's own keys, with the same members
  // left out as in the compact text.
  const std::string pretty = R"([
  {
    "slug": "sodium",
    "title": "Sodium",
    "icon_url": null,
    "resource_type": "mod",
    "enabled": true,
    "version_id": "v",
    "file_name": "sodium.jar",
    "file_url": "https://x/sodium.jar",
    "file_size": 1234,
    "hashes": {
      "sha1": ")" + sha1 + R"(",
      "sha512": ")" + sha512 +
                             R"("
    }
  },
  {
    "slug": "lith",
    "title": "Lithium",
    "icon_url": null,
    "resource_type": "mod",
    "enabled": true,
    "version_id": null,
    "file_name": "l.jar",
    "file_url": "https://x/l.jar",
    "hashes": {
      "sha512": ")" + sha512 +
                             R"("
    }
  }
])";
  expect_round_trip<std::vector<InstanceResource>>(compact, pretty);
  const auto list = read_ok<std::vector<InstanceResource>>(compact);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].file_size, 1234u);
  EXPECT_EQ(list[0].hashes, (ResourceHashes{sha1, sha512}));
  // The missing size stays nullopt and does not turn into 0, which would be a claim about the
  // file.
  EXPECT_EQ(list[1].file_size, std::nullopt);
  EXPECT_EQ(list[1].hashes, (ResourceHashes{std::nullopt, sha512}));

  // Null reads as unknown and is left out when written.
  const auto nulls = read_ok<std::vector<InstanceResource>>(
      R"([{"slug":"s","title":"t","resource_type":"mod","enabled":true,"file_size":null,"hashes":null}])");
  // The two groups of optional members differ here: icon_url, version_id, file_name and file_url
  // were missing and come out as null, whereas file_size and hashes were null and disappear.
  EXPECT_EQ(json::to_compact(nulls),
            R"([{"slug":"s","title":"t","icon_url":null,"resource_type":"mod","enabled":true,)"
            R"("version_id":null,"file_name":null,"file_url":null}])");
  // The positional form may carry them after the other eight.
  const auto positional = read_ok<std::vector<InstanceResource>>(
      R"([["s","t",null,"mod",true,"v","f.jar","https://x/f.jar",9,{"sha1":")" + sha1 + R"("}]])");
  // The array holds ten elements: the eight regular ones, then 9 as the size and an object as the
  // hashes. A positional entry may thus contain a record in its keyed form.
  ASSERT_EQ(positional.size(), 1u);
  EXPECT_EQ(positional[0].file_size, 9u);
  EXPECT_EQ(positional[0].hashes, (ResourceHashes{sha1, std::nullopt}));

  // Being allowed to leave a member out does not make its value lenient: a quoted number, a
  // negative size, a numeric digest or a text in place of the hashes object fails the read.
  for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>>{
           {R"([{"slug":"s","title":"t","resource_type":"mod","enabled":true,"file_size":"9"}])",
            R"(invalid type: string "9", expected u64)"},
           {R"([{"slug":"s","title":"t","resource_type":"mod","enabled":true,"file_size":-1}])",
            "invalid value: integer `-1`, expected u64"},
           {R"([{"slug":"s","title":"t","resource_type":"mod","enabled":true,"hashes":{"sha1":1}}])",
            "invalid type: integer `1`, expected a string"},
           {R"([{"slug":"s","title":"t","resource_type":"mod","enabled":true,"hashes":"sha1"}])",
            R"(invalid type: string "sha1", expected struct ResourceHashes)"},
       }) {
    expect_error<std::vector<InstanceResource>>(text, error);
  }
}

TEST(InstanceResource, RequiredKeysAndKinds) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Where several keys are missing, the first in the table's order is named: an entry with just
  // "enabled" reports slug. Null is refused for enabled and slug, which are not optional members.
  // The array of 7 elements is told to have 8, not 10, because file_size and hashes are not
  // counted in the expected length.
  const std::vector<Case> cases = {
      {R"([{"title":"t","resource_type":"mod","enabled":true}])", "missing field `slug`"},
      {R"([{"slug":"s","resource_type":"mod","enabled":true}])", "missing field `title`"},
      {R"([{"slug":"s","title":"t","enabled":true}])", "missing field `resource_type`"},
      {R"([{"slug":"s","title":"t","resource_type":"mod"}])", "missing field `enabled`"},
      {R"([{"enabled":true}])", "missing field `slug`"},
      {R"([{"slug":"s","title":"t","resource_type":"mod","enabled":"true"}])",
       R"(invalid type: string "true", expected a boolean)"},
      {R"([{"slug":"s","title":"t","resource_type":"mod","enabled":1}])",
       "invalid type: integer `1`, expected a boolean"},
      {R"([{"slug":"s","title":"t","resource_type":"mod","enabled":null}])",
       "invalid type: null, expected a boolean"},
      {R"([{"slug":null,"title":"t","resource_type":"mod","enabled":true}])",
       "invalid type: null, expected a string"},
      {R"([{"slug":"s","title":"t","resource_type":"mod","enabled":true,"file_url":5}])",
       "invalid type: integer `5`, expected a string"},
      // One bad entry fails the whole list.
      {R"([{"slug":"s","title":"t","resource_type":"mod","enabled":true},{"slug":"s2"}])",
       "missing field `title`"},
      {R"([["s","t",null,"mod",true,null,null]])",
       "invalid length 7, expected struct InstanceResource with 8 elements"},
      {R"({"slug":"s"})", "invalid type: map, expected a sequence"},
  };
  for (const Case& c : cases) expect_error<std::vector<InstanceResource>>(c.text, c.error);
}

TEST(InstanceResource, PositionalEntryReads) {
  std::vector<InstanceResource> list =
      read_ok<std::vector<InstanceResource>>(R"([["s","t",null,"mod",true,"v","f.jar","https://x/f.jar"]])");
  ASSERT_EQ(list.size(), 1u);
  // The braces fill the struct by member order, which matches the table's order. The two members
  // not listed, file_size and hashes, stay empty, as an array of eight elements leaves them.
  EXPECT_EQ(list[0],
            (InstanceResource{"s", "t", std::nullopt, "mod", true, "v", "f.jar", "https://x/f.jar"}));
}

TEST(InstanceResource, EveryKeyMayAppearOnlyOnce) {
  // The members without the surrounding braces, so that one more can be appended before the object
  // is closed. Each of the eight keys is already there once, the optional ones with null.
  const std::string base =
      R"("slug":"s","title":"t","icon_url":null,"resource_type":"mod","enabled":true,"version_id":null,"file_name":null,"file_url":null)";
  for (std::string key :
       {"slug", "title", "icon_url", "resource_type", "enabled", "version_id", "file_name", "file_url"}) {
    // "x" suits the text members and false suits enabled, so the value itself gives no cause for
    // an error. For icon_url the object holds null first and "x" later, and that is still a
    // duplicate.
    std::string value = key == "enabled" ? "false" : "\"x\"";
    expect_text_error<std::vector<InstanceResource>>("[{" + base + ",\"" + key + "\":" + value + "}]",
                                                     "duplicate field `" + key + "`");
  }
}

TEST(InstanceResource, FolderOfEachType) {
  EXPECT_EQ(resource_folder("mod"), "mods");
  EXPECT_EQ(resource_folder("resourcepack"), "resourcepacks");
  EXPECT_EQ(resource_folder("shader"), "shaderpacks");
  // Near misses for an exact comparison: different case, the singular of a folder name, a folder
  // name in place of a type, an empty text, and a type that the table does not list.
  for (std::string_view other : {"Mod", "shaderpack", "mods", "", "datapack"}) {
    EXPECT_EQ(resource_folder(other), std::nullopt) << other;
  }
  // The way back needs the table as well, since cutting the final "s" would turn "shaderpacks"
  // into "shaderpack", which is not a type.
  EXPECT_EQ(resource_type_of_folder("mods"), "mod");
  EXPECT_EQ(resource_type_of_folder("resourcepacks"), "resourcepack");
  EXPECT_EQ(resource_type_of_folder("shaderpacks"), "shader");
  EXPECT_EQ(resource_type_of_folder("config"), std::nullopt);
  EXPECT_EQ(resource_type_of_folder("Mods"), std::nullopt);
}

TEST(InstanceResource, InstallableNeedsEnabledKnownTypeAndBothFileFields) {
  // Has no version_id on purpose: the "complete" case below shows that an entry can be installed
  // without one.
  const InstanceResource good{"s", "t", std::nullopt, "mod", true, std::nullopt, "f.jar", "https://x/f.jar"};
  struct Case {
    std::string what;
    InstanceResource resource;
    bool installable;
  };
  // Each further case pushes a copy of the good entry and then changes it through cases.back(), so
  // the change must directly follow its push_back. One altered member per case shows which
  // condition decides the result.
  std::vector<Case> cases = {{"complete", good, true}};
  cases.push_back({"disabled", good, false});
  cases.back().resource.enabled = false;
  // A type that differs in case finds no folder, so the entry is refused although it is switched
  // on and has both file fields.
  cases.push_back({"type in capitals", good, false});
  cases.back().resource.resource_type = "Mod";
  cases.push_back({"unknown type", good, false});
  cases.back().resource.resource_type = "shaderpack";
  cases.push_back({"no file name", good, false});
  cases.back().resource.file_name.reset();
  cases.push_back({"no file url", good, false});
  cases.back().resource.file_url.reset();
  // The remaining cases move to the two other known types, so that the rule is not met by "mod"
  // alone.
  cases.push_back({"shader", good, true});
  cases.back().resource.resource_type = "shader";
  cases.push_back({"resource pack without a version id", good, true});
  cases.back().resource.resource_type = "resourcepack";
  // The case's description is printed on a failure, since the compared booleans alone would not
  // tell which entry it was.
  for (const Case& c : cases) EXPECT_EQ(is_installable(c.resource), c.installable) << c.what;
}

}  // namespace
}  // namespace fenro
