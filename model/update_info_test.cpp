/*
 * Pins how the update manifest is read and written: the required version and download_url, the
 * optional changelog, and the errors for input that does not fit. Records are read by key or by
 * position, and the written form is compared in full.
 */
#include "model/update_info.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/testing/model/record_testing.h"

namespace fenro {
namespace {

using testing::expect_error;
using testing::expect_round_trip;
using testing::expect_text_error;
using testing::read_ok;

TEST(UpdateInfo, RoundTripsInBothForms) {
  expect_round_trip<UpdateInfo>(
      R"({"version":"0.2.0","download_url":"https://example.invalid/FenroClient-0.2.0.msi","changelog":"Faster downloads\nFixes"})",
      R"({
  "version": "0.2.0",
  "download_url": "https://example.invalid/FenroClient-0.2.0.msi",
  "changelog": "Faster downloads\nFixes"
})");
  // An empty changelog is written as null, not left out.
  expect_round_trip<UpdateInfo>(
      R"({"version":"1","download_url":"u","changelog":null})",
      "{\n  \"version\": \"1\",\n  \"download_url\": \"u\",\n  \"changelog\": null\n}");
}

// A missing changelog reads as nullopt without an error, yet appears as null when written. Other
// keys are dropped, even one holding nested objects.
TEST(UpdateInfo, ManifestKeepsOnlyItsThreeKeys) {
  UpdateInfo info = read_ok<UpdateInfo>(
      R"({"published":"2025-01-01","version":"0.2.0","platforms":{"win":{"sig":"x"}},"download_url":"https://d/x.msi"})");
  EXPECT_EQ(info.version, "0.2.0");
  EXPECT_FALSE(info.changelog.has_value());
  EXPECT_EQ(json::to_compact(info),
            R"({"version":"0.2.0","download_url":"https://d/x.msi","changelog":null})");
}

TEST(UpdateInfo, BadManifests) {
  // Version 2 without quotes is refused; numbers are not turned into text.
  expect_error<UpdateInfo>(R"({"version":2,"download_url":"u"})",
                           "invalid type: integer `2`, expected a string");
  expect_error<UpdateInfo>(R"({"changelog":"c"})", "missing field `version`");
  expect_error<UpdateInfo>(R"({"version":"1"})", "missing field `download_url`");
  expect_text_error<UpdateInfo>(R"({"version":"1","download_url":"u","version":"2"})",
                                "duplicate field `version`");
  expect_error<UpdateInfo>(R"(["1"])", "invalid length 1, expected struct UpdateInfo with 3 elements");

  // A web page received in place of JSON fails at its first character, and the error gives that
  // position.
  Result<UpdateInfo> html = json::from_text<UpdateInfo>("<html><body>502 Bad Gateway</body></html>");
  ASSERT_FALSE(html.ok());
  EXPECT_EQ(html.error(), "expected value at line 1 column 1");

  // After the record, spaces, tabs and line breaks are accepted, but other text is an error.
  expect_text_error<UpdateInfo>(R"({"version":"1","download_url":"u"} x)", "trailing characters");
  UpdateInfo spaced = read_ok<UpdateInfo>("{\"version\":\"1\",\"download_url\":\"u\"}\n \r\n\t");
  EXPECT_EQ(spaced.download_url, "u");
}

TEST(UpdateInfo, PositionalFormReads) {
  // The third element is null, which the positional form reads as no changelog.
  UpdateInfo info = read_ok<UpdateInfo>(R"(["0.3.0","https://d/y.msi",null])");
  EXPECT_EQ(info, (UpdateInfo{"0.3.0", "https://d/y.msi", std::nullopt}));
}

}  // namespace
}  // namespace fenro
