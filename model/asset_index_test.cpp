/*
 * Pins how the asset index records are read from JSON and written back: which keys must be there,
 * which fall back to a default, and the exact message for a bad document. The tests hand JSON text
 * and the expected result to the shared helpers, with the record as the template argument.
 * AssetObject has no test of its own and is covered through the objects map of AssetIndexJson. The
 * expected messages quote struct names, key names and element counts from json_record, so renaming
 * a key or adding a field there means changing the texts here.
 */
#include "model/asset_index.h"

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

// The keys stand in the order json_record names them, so reordering the fields there changes the
// written text and breaks this test.
TEST(AssetIndex, RoundTripsInBothForms) {
  expect_round_trip<AssetIndex>(
      R"({"id":"19","sha1":"1b4d17b5b6e5b4e2c1c1a5f2b3c0f1d2e3a4b5c6","size":447032,"totalSize":809658311,"url":"https://piston-meta.mojang.com/v1/packages/1b/19.json"})",
      R"({
  "id": "19",
  "sha1": "1b4d17b5b6e5b4e2c1c1a5f2b3c0f1d2e3a4b5c6",
  "size": 447032,
  "totalSize": 809658311,
  "url": "https://piston-meta.mojang.com/v1/packages/1b/19.json"
})");
}

TEST(AssetIndex, EveryKeyIsRequiredAndSingle) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The fourth case spells the key totalsize. Keys match by exact case and unknown ones are
  // skipped, so the error is the missing totalSize, not the stray key. The last case uses the
  // array form, which takes the values in field order; four values for five fields fail on length.
  const std::vector<Case> cases = {
      {R"({"sha1":"h","size":1,"totalSize":2,"url":"u"})", "missing field `id`"},
      {R"({"id":"19","size":1,"totalSize":2,"url":"u"})", "missing field `sha1`"},
      {R"({"id":"19","sha1":"h","totalSize":2,"url":"u"})", "missing field `size`"},
      {R"({"id":"19","sha1":"h","size":1,"totalsize":2,"url":"u"})", "missing field `totalSize`"},
      {R"({"id":"19","sha1":"h","size":1,"totalSize":2})", "missing field `url`"},
      {R"({"id":"19","sha1":"h","size":1,"totalSize":-2,"url":"u"})",
       "invalid value: integer `-2`, expected u64"},
      {R"(["19","h",1,2])", "invalid length 4, expected struct AssetIndex with 5 elements"},
  };
  for (const Case& c : cases) expect_error<AssetIndex>(c.text, c.error);
  // Appends a second copy of one key to a complete object. The value must have the field's own
  // type, 1 for the two sizes and a string for the rest, so that the repetition is the only fault
  // in the text.
  for (std::string key : {"id", "sha1", "size", "totalSize", "url"}) {
    std::string value = key == "size" || key == "totalSize" ? "1" : "\"x\"";
    expect_text_error<AssetIndex>(
        R"({"id":"19","sha1":"h","size":1,"totalSize":2,"url":"u",")" + key + "\":" + value + "}",
        "duplicate field `" + key + "`");
  }
}

// The asset names are in sorted order, icons before minecraft, because a std::map is walked in key
// order when it is written.
TEST(AssetIndexJson, RoundTripsInBothForms) {
  expect_round_trip<AssetIndexJson>(
      R"({"objects":{"icons/icon_16x16.png":{"hash":"bdf48ef6b5d0d23bbb02e17d04865216179f510a","size":3665},)"
      R"("minecraft/sounds/ambient/cave/cave1.ogg":{"hash":"c2e2bfa1c5e5b9e7b2a0b9a0c5f8e0e4d7a1b3c2","size":15319}},)"
      R"("map_to_resources":false,"virtual":true})",
      R"({
  "objects": {
    "icons/icon_16x16.png": {
      "hash": "bdf48ef6b5d0d23bbb02e17d04865216179f510a",
      "size": 3665
    },
    "minecraft/sounds/ambient/cave/cave1.ogg": {
      "hash": "c2e2bfa1c5e5b9e7b2a0b9a0c5f8e0e4d7a1b3c2",
      "size": 15319
    }
  },
  "map_to_resources": false,
  "virtual": true
})");
}

TEST(AssetIndexJson, TheTwoLayoutFlagsAreFalseUnlessGiven) {
  struct Case {
    std::string text;
    bool map_to_resources;
    bool is_virtual;
  };
  // The last two cases are in array form, where the order is objects, map_to_resources, virtual
  // and flags left off the end become false. So [{},true] sets map_to_resources and leaves
  // is_virtual false.
  const std::vector<Case> cases = {
      {R"({"objects":{}})", false, false},
      {R"({"virtual":true,"objects":{}})", false, true},
      {R"({"map_to_resources":true,"objects":{}})", true, false},
      {R"({"objects":{},"map_to_resources":true,"virtual":true})", true, true},
      {R"({"objects":{},"map_to_resources":false,"virtual":false})", false, false},
      {R"([{}])", false, false},
      {R"([{},true])", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const AssetIndexJson index = read_ok<AssetIndexJson>(c.text);
    EXPECT_EQ(index.map_to_resources, c.map_to_resources);
    EXPECT_EQ(index.is_virtual, c.is_virtual);
  }
}

// Names in the map follow another rule than the keys of a record: a repeated name is no error and
// the later entry wins, so "a" ends as h2 with size 2.
TEST(AssetIndexJson, ObjectsIsAMapThatKeepsTheLastOfARepeatedName) {
  AssetIndexJson index = read_ok<AssetIndexJson>(
      R"({"map_to_resources":true,"objects":{"a":{"hash":"h1","size":1},"a":{"hash":"h2","size":2},"b":{"hash":"h3","size":0}},"virtual":false})");
  EXPECT_EQ(index.objects, (std::map<std::string, AssetObject>{{"a", {"h2", 2}}, {"b", {"h3", 0}}}));

  AssetIndexJson empty = read_ok<AssetIndexJson>(R"({"objects":{}})");
  EXPECT_TRUE(empty.objects.empty());
}

TEST(AssetIndexJson, BadDocuments) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A flag may be left out, but null or a number in its place is an error. The empty array fails
  // because objects has no default, and the message still counts all 3 fields.
  const std::vector<Case> cases = {
      {R"({"objects":[]})", "invalid type: sequence, expected a map"},
      {R"({"objects":null})", "invalid type: null, expected a map"},
      {R"({})", "missing field `objects`"},
      {R"({"objects":{"a":{"hash":"h","size":1.5}}})", "invalid type: floating point `1.5`, expected u64"},
      {R"({"objects":{"a":{"hash":"h","size":-1}}})", "invalid value: integer `-1`, expected u64"},
      {R"({"objects":{"a":{"size":1}}})", "missing field `hash`"},
      {R"({"objects":{"a":{"hash":"h"}}})", "missing field `size`"},
      {R"({"objects":{"a":["h"]}})", "invalid length 1, expected struct AssetObject with 2 elements"},
      {R"({"objects":{"a":"h"}})", R"(invalid type: string "h", expected struct AssetObject)"},
      {"[]", "invalid length 0, expected struct AssetIndexJson with 3 elements"},
      {R"({"objects":{},"virtual":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"objects":{},"map_to_resources":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"objects":{},"virtual":null})", "invalid type: null, expected a boolean"},
  };
  for (const Case& c : cases) expect_error<AssetIndexJson>(c.text, c.error);
  // A key with a default may be absent but still not given twice.
  for (std::string key : {"objects", "map_to_resources", "virtual"}) {
    const std::string value = key == "objects" ? "{}" : "true";
    expect_text_error<AssetIndexJson>(
        R"({"objects":{},"map_to_resources":false,"virtual":false,")" + key + "\":" + value + "}",
        "duplicate field `" + key + "`");
  }
  // Inside one asset the record rule applies again: a repeated hash is refused even when both
  // values agree.
  expect_text_error<AssetIndexJson>(R"({"objects":{"a":{"hash":"h","hash":"h","size":1}}})",
                                    "duplicate field `hash`");
}

}  // namespace
}  // namespace fenro
