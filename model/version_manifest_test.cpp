/*
 * Checks how VersionManifest is read and written, from a complete round trip down to the exact
 * message for each kind of faulty text. Most cases go through manifest_with_entry, which wraps
 * entry text in an otherwise valid manifest, so that a failure can only come from the entry.
 * Expected element counts and key order follow the json_record tables and have to change with
 * them.
 */
#include "model/version_manifest.h"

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

// One entry has a compliance level and the other an explicit null, so both states of the optional
// go through the round trip.
constexpr std::string_view kManifestCompact =
    R"({"latest":{"release":"1.21.4","snapshot":"25w02a"},"versions":[)"
    R"({"id":"25w02a","type":"snapshot","url":"https://piston-meta.mojang.com/v1/packages/aa/25w02a.json",)"
    R"("time":"2025-01-08T13:38:43+00:00","releaseTime":"2025-01-08T13:29:32+00:00",)"
    R"("sha1":"4d35f2e1b7e5fbf4e6d1c0f01a8bf8ff9e0a8e11","complianceLevel":1},)"
    R"({"id":"1.21.4","type":"release","url":"https://piston-meta.mojang.com/v1/packages/bb/1.21.4.json",)"
    R"("time":"2024-12-03T10:24:48+00:00","releaseTime":"2024-12-03T10:12:57+00:00",)"
    R"("sha1":"a3bcba436caa849622fd7e1e5b89489ed6c9ac63","complianceLevel":null}]})";

// Holds the same data as kManifestCompact. Its line breaks and two-space indent are part of the
// expected text.
constexpr std::string_view kManifestPretty = R"({
  "latest": {
    "release": "1.21.4",
    "snapshot": "25w02a"
  },
  "versions": [
    {
      "id": "25w02a",
      "type": "snapshot",
      "url": "https://piston-meta.mojang.com/v1/packages/aa/25w02a.json",
      "time": "2025-01-08T13:38:43+00:00",
      "releaseTime": "2025-01-08T13:29:32+00:00",
      "sha1": "4d35f2e1b7e5fbf4e6d1c0f01a8bf8ff9e0a8e11",
      "complianceLevel": 1
    },
    {
      "id": "1.21.4",
      "type": "release",
      "url": "https://piston-meta.mojang.com/v1/packages/bb/1.21.4.json",
      "time": "2024-12-03T10:24:48+00:00",
      "releaseTime": "2024-12-03T10:12:57+00:00",
      "sha1": "a3bcba436caa849622fd7e1e5b89489ed6c9ac63",
      "complianceLevel": null
    }
  ]
})";

// `entry` is pasted in unchecked: it may be one object, several joined by commas, or something
// that is no object at all, as the error cases need.
std::string manifest_with_entry(std::string_view entry) {
  return R"({"latest":{"release":"r","snapshot":"s"},"versions":[)" + std::string(entry) + "]}";
}

TEST(VersionManifest, RoundTripsInBothForms) {
  expect_round_trip<VersionManifest>(kManifestCompact, kManifestPretty);
  VersionManifest manifest = read_ok<VersionManifest>(kManifestCompact);
  EXPECT_EQ(manifest.latest.release, "1.21.4");
  // Ends the test on a wrong count, since the lines below index the vector.
  ASSERT_EQ(manifest.versions.size(), 2u);
  EXPECT_EQ(manifest.versions[0].release_time, "2025-01-08T13:29:32+00:00");
  EXPECT_EQ(manifest.versions[0].compliance_level, 1u);
  EXPECT_FALSE(manifest.versions[1].compliance_level.has_value());
}

// Uses ids in the order b, a, b, so sorting the list or merging equal ids would show up in the
// output.
TEST(VersionManifest, VersionListIsWrittenWholeAndInOrder) {
  VersionManifest manifest = read_ok<VersionManifest>(manifest_with_entry(
      R"({"id":"b","type":"old_alpha","url":"u","time":"t","releaseTime":"r","sha1":"h","extra":{"x":1}},)"
      R"({"id":"a","type":"release","url":"u","time":"t","releaseTime":"r","sha1":"h","complianceLevel":0},)"
      R"({"id":"b","type":"snapshot","url":"u2","time":"t","releaseTime":"r","sha1":"h"})"));
  // Writes the vector alone, without the manifest around it. The unknown "extra" is gone, a
  // missing level comes out as null, and the level 0 of the second entry stays 0 instead of
  // turning into null.
  EXPECT_EQ(
      json::to_compact(manifest.versions),
      R"([{"id":"b","type":"old_alpha","url":"u","time":"t","releaseTime":"r","sha1":"h","complianceLevel":null},)"
      R"({"id":"a","type":"release","url":"u","time":"t","releaseTime":"r","sha1":"h","complianceLevel":0},)"
      R"({"id":"b","type":"snapshot","url":"u2","time":"t","releaseTime":"r","sha1":"h","complianceLevel":null}])");

  VersionManifest empty =
      read_ok<VersionManifest>(R"({"latest":{"release":"r","snapshot":"s"},"versions":[]})");
  EXPECT_EQ(json::to_compact(empty.versions), "[]");
}

// Tries both sides of the upper bound, a negative number and a whole number written with a
// fraction part.
TEST(VersionManifest, ComplianceLevelRange) {
  // Stops right after the colon: each use appends the number and the closing brace.
  const std::string base =
      R"({"id":"a","type":"release","url":"u","time":"t","releaseTime":"r","sha1":"h","complianceLevel":)";
  VersionManifest top = read_ok<VersionManifest>(manifest_with_entry(base + "4294967295}"));
  EXPECT_EQ(top.versions[0].compliance_level, 4294967295u);
  expect_error<VersionManifest>(manifest_with_entry(base + "4294967296}"),
                                "invalid value: integer `4294967296`, expected u32");
  expect_error<VersionManifest>(manifest_with_entry(base + "-1}"),
                                "invalid value: integer `-1`, expected u32");
  expect_error<VersionManifest>(manifest_with_entry(base + "1.0}"),
                                "invalid type: floating point `1.0`, expected u32");
}

TEST(VersionManifest, RequiredKeysOfEveryLevel) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({"versions":[]})", "missing field `latest`"},
      {R"({"latest":{"release":"r","snapshot":"s"}})", "missing field `versions`"},
      {R"({"latest":{"release":"r"},"versions":[]})", "missing field `snapshot`"},
      {R"({"latest":{"snapshot":"s"},"versions":[]})", "missing field `release`"},
      {manifest_with_entry(R"({"type":"t","url":"u","time":"t","releaseTime":"r","sha1":"h"})"),
       "missing field `id`"},
      {manifest_with_entry(R"({"id":"i","url":"u","time":"t","releaseTime":"r","sha1":"h"})"),
       "missing field `type`"},
      {manifest_with_entry(R"({"id":"i","type":"t","time":"t","releaseTime":"r","sha1":"h"})"),
       "missing field `url`"},
      {manifest_with_entry(R"({"id":"i","type":"t","url":"u","releaseTime":"r","sha1":"h"})"),
       "missing field `time`"},
      {manifest_with_entry(R"({"id":"i","type":"t","url":"u","time":"t","sha1":"h"})"),
       "missing field `releaseTime`"},
      {manifest_with_entry(
           R"({"id":"i","type":"t","url":"u","time":"t","releasetime":"r","releaseTime":"r"})"),
       "missing field `sha1`"},
      {R"({"latest":"1.21.4","versions":[]})",
       R"(invalid type: string "1.21.4", expected struct LatestVersions)"},
      {R"({"latest":{"release":"r","snapshot":"s"},"versions":{}})",
       "invalid type: map, expected a sequence"},
      {R"({"latest":[],"versions":[]})", "invalid length 0, expected struct LatestVersions with 2 elements"},
      {manifest_with_entry(R"(["i","t","u","t","r","h"])"),
       "invalid length 6, expected struct VersionEntry with 7 elements"},
      {"[]", "invalid length 0, expected struct VersionManifest with 2 elements"},
  };
  for (const Case& c : cases) expect_error<VersionManifest>(c.text, c.error);
}

TEST(VersionManifest, EveryKeyMayAppearOnlyOnce) {
  // The inside of a complete entry without its braces, so that the loop can append one more key
  // before closing it.
  const std::string entry =
      R"("id":"i","type":"t","url":"u","time":"t","releaseTime":"r","sha1":"h","complianceLevel":null)";
  // The repeated value is the string "x" for each key, also for the numeric "complianceLevel". The
  // expected error is still the duplicate, so the repeat is noticed before its value is checked.
  for (std::string key : {"id", "type", "url", "time", "releaseTime", "sha1", "complianceLevel"}) {
    expect_text_error<VersionManifest>(manifest_with_entry("{" + entry + ",\"" + key + "\":\"x\"}"),
                                       "duplicate field `" + key + "`");
  }
  // Repeats outside an entry need whole documents, because manifest_with_entry fixes "latest" and
  // "versions".
  expect_text_error<VersionManifest>(
      R"({"latest":{"release":"r","snapshot":"s","release":"r"},"versions":[]})",
      "duplicate field `release`");
  expect_text_error<VersionManifest>(
      R"({"latest":{"release":"r","snapshot":"s"},"versions":[],"versions":[]})",
      "duplicate field `versions`");
}

}  // namespace
}  // namespace fenro
