/*
 * Sends the settings commands through the fixture and compares the answer, the record in memory
 * and settings.json. It covers a full update that survives a restart, the difference between a
 * missing and an empty package list, and a write that fails after the record in memory has
 * changed.
 */
#include "src/core/settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using testing::read_text;
using testing::write_text;

// The package carries a slug and an icon_url, which the stored record does not keep; the expected
// text in the first test leaves them out.
constexpr const char* kSettings =
    R"({"default_memory_mb":6144,"download_threads":3,"close_on_launch":true,"show_console":false,)"
    R"("java_paths":[{"path":"/opt/jdk/bin/java","version":"21","is_auto":false}],)"
    R"("standard_packages":[{"title":"Sodium","resource_type":"mod","slug":"sodium","icon_url":"x"}]})";

class SettingsStoreTest : public testing::CoreFixture {};

TEST_F(SettingsStoreTest, UpdateThenGet) {
  start();
  EXPECT_EQ(call("get_settings"), ok(json::to_compact(default_settings())));
  EXPECT_EQ(call("update_settings", std::string(R"({"settings":)") + kSettings + "}"), ok("null"));
  const std::string stored =
      R"({"default_memory_mb":6144,"download_threads":3,"close_on_launch":true,"show_console":false,)"
      R"("java_paths":[{"path":"/opt/jdk/bin/java","version":"21","is_auto":false}],)"
      R"("standard_packages":[{"title":"Sodium","resource_type":"mod"}]})";
  EXPECT_EQ(call("get_settings"), ok(stored));
  // Spells the file out byte for byte: two spaces per level, members in the record's own order and
  // no newline at the end.
  EXPECT_EQ(read_text(data() / "settings.json"),
            "{\n  \"default_memory_mb\": 6144,\n  \"download_threads\": 3,\n  \"close_on_launch\": true,\n"
            "  \"show_console\": false,\n  \"java_paths\": [\n    {\n      \"path\": \"/opt/jdk/bin/java\",\n"
            "      \"version\": \"21\",\n      \"is_auto\": false\n    }\n  ],\n  \"standard_packages\": [\n"
            "    {\n      \"title\": \"Sodium\",\n      \"resource_type\": \"mod\"\n    }\n  ]\n}");
  // And it is what the next start reads.
  start();
  EXPECT_EQ(call("get_settings"), ok(stored));
}

TEST_F(SettingsStoreTest, StandardPackagesDefaultOnlyWhenMissing) {
  start();
  std::string without =
      R"({"settings":{"default_memory_mb":1,"download_threads":0,"close_on_launch":false,"show_console":true,"java_paths":[]}})";
  EXPECT_EQ(call("update_settings", without), ok("null"));
  auto saved = json::from_text<Settings>(read_text(data() / "settings.json"));
  ASSERT_TRUE(saved.ok());
  // The count is pinned as well as the content, so adding or dropping a default package means
  // changing this number too.
  EXPECT_EQ(saved->standard_packages.size(), 37u);
  EXPECT_EQ(saved->standard_packages, default_standard_packages());
  EXPECT_EQ(backend->state().settings.copy(), *saved);

  std::string empty = without;
  // The text ends in two braces, one closing the settings and one the argument. Inserting two
  // characters before the end puts the new member inside the settings.
  empty.insert(empty.size() - 2, R"(,"standard_packages":[])");
  EXPECT_EQ(call("update_settings", empty), ok("null"));
  // An empty list that is given stays empty; the defaults stand in just for a member that is
  // absent.
  EXPECT_TRUE(backend->state().settings.copy().standard_packages.empty());
  EXPECT_THAT(read_text(data() / "settings.json"), ::testing::HasSubstr("\"standard_packages\": []"));
}

TEST_F(SettingsStoreTest, AFailedWriteKeepsTheNewRecord) {
  write_text(dir.path() / "not-a-folder", "x");
  // The data folder's path names a plain file, so settings.json cannot be written beneath it.
  start(dir.path() / "not-a-folder");
  EXPECT_EQ(call("update_settings", std::string(R"({"settings":)") + kSettings + "}"),
            fail("Write error: Not a directory (os error 20)"));
  // The new value is in memory despite the error, and get_settings answers from there.
  EXPECT_EQ(backend->state().settings.copy().default_memory_mb, 6144u);
  EXPECT_THAT(call("get_settings").text, ::testing::StartsWith(R"({"default_memory_mb":6144,)"));
}

}  // namespace
}  // namespace fenro
