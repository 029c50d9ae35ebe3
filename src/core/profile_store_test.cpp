/*
 * Drives the profile commands through the fixture's command table and checks three things against
 * each other: the answer, the list in memory and profiles.json on disk. Most tests write a
 * starting file, start the backend on it and then send commands as JSON text. The later ones make
 * the write fail, to pin that the change stays in memory and reaches the file with the next save
 * that works. The last test calls the removal helper directly, with no backend.
 */
#include "src/core/profile_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using testing::profile_json;
using testing::read_text;
using testing::write_text;

class ProfileStoreTest : public testing::CoreFixture {
 protected:
  // Starts on a profiles.json holding the given profiles (id, name).
  void start_with(const std::vector<std::pair<std::string, std::string>>& profiles) {
    // The text begins as "[", so a size of 1 means no element has been added yet and no comma is
    // due. Two profiles give "[A,B", and the closing bracket is added when the file is written.
    std::string text = "[";
    for (const auto& [id, name] : profiles) text += (text.size() > 1 ? "," : "") + profile_json(id, name);
    write_text(dir.path() / "data" / "profiles.json", text + "]");
    start();
  }
  std::vector<std::pair<std::string, std::string>> ids_and_names(const std::vector<Profile>& profiles) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Profile& p : profiles) out.emplace_back(p.id, p.name);
    return out;
  }
  std::vector<Profile> file_profiles() {
    auto read = json::from_text<std::vector<Profile>>(read_text(data() / "profiles.json"));
    EXPECT_TRUE(read.ok()) << read.error();
    // A failed read has already been recorded as a test failure; the empty list lets the caller go
    // on without touching a missing value.
    return read.ok() ? *read : std::vector<Profile>{};
  }
  using Pairs = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(ProfileStoreTest, CreateReplacesIdAndCreatedOnly) {
  start_with({});
  CommandAnswer answer = call("create_profile", R"({"profile":)" + profile_json("page-id", "Mine") + "}");
  ASSERT_TRUE(answer.ok) << answer.text;
  // The id sent by the page gives way to the first one from the fixture's source. It is id-1
  // because the empty list in the file counts as a list: start-up makes no default profile, which
  // would have used that id up.
  auto expected = json::from_text<Profile>(profile_json("id-1", "Mine"));
  ASSERT_TRUE(expected.ok());
  expected->created = "2024-05-06T07:08:09.123+00:00";
  EXPECT_EQ(answer.text, json::to_compact(*expected));
  EXPECT_EQ(backend->state().profiles.copy(), std::vector<Profile>{*expected});
  // The file holds the indented form of the same record that the answer gives in compact form.
  EXPECT_EQ(read_text(data() / "profiles.json"), json::to_pretty(std::vector<Profile>{*expected}));

  // The same argument again: a second profile with its own id, at the end.
  ASSERT_TRUE(call("create_profile", R"({"profile":)" + profile_json("page-id", "Mine") + "}").ok);
  EXPECT_EQ(ids_and_names(file_profiles()), (Pairs{{"id-1", "Mine"}, {"id-2", "Mine"}}));
}

TEST_F(ProfileStoreTest, GetProfilesAnswersTheListInOrder) {
  // The ids are out of alphabetical order on purpose, so a sorted answer would fail.
  start_with({{"b", "Bee"}, {"a", "Ay"}});
  CommandAnswer answer = call("get_profiles");
  ASSERT_TRUE(answer.ok);
  auto profiles = json::from_text<std::vector<Profile>>(answer.text);
  ASSERT_TRUE(profiles.ok());
  EXPECT_EQ(ids_and_names(*profiles), (Pairs{{"b", "Bee"}, {"a", "Ay"}}));
  EXPECT_EQ(answer.text, json::to_compact(backend->state().profiles.copy()));
}

TEST_F(ProfileStoreTest, UpdateReplacesTheFirstMatchWhole) {
  start_with({{"x", "First"}, {"y", "Other"}, {"x", "Second"}});
  std::string changed = profile_json("x", "Renamed");
  // 12 is the length of "created":"" with its quotes. The edit gives the record another creation
  // time, to show that an update takes that field from the page as well.
  changed.replace(changed.find(R"("created":"")"), 12, R"("created":"then")");
  EXPECT_EQ(call("update_profile", R"({"profile":)" + changed + "}"), ok("null"));
  auto profiles = backend->state().profiles.copy();
  // The third profile shares the id x and keeps its name, since the update stops at the first
  // match.
  EXPECT_EQ(ids_and_names(profiles), (Pairs{{"x", "Renamed"}, {"y", "Other"}, {"x", "Second"}}));
  EXPECT_EQ(profiles[0].created, "then");
  EXPECT_EQ(file_profiles(), profiles);
}

TEST_F(ProfileStoreTest, UpdateOfAnUnknownIdRewritesTheUnchangedList) {
  start_with({{"x", "First"}});
  std::string before = json::to_pretty(backend->state().profiles.copy());
  // With the file gone, finding it again below proves that the save ran although no profile
  // matched: ids differ by case, so X does not match x.
  std::filesystem::remove(data() / "profiles.json");
  EXPECT_EQ(call("update_profile", R"({"profile":)" + profile_json("X", "Nope") + "}"), ok("null"));
  EXPECT_EQ(read_text(data() / "profiles.json"), before);
}

TEST_F(ProfileStoreTest, DeleteRemovesEveryMatchAndKeepsTheInstanceFolder) {
  start_with({{"x", "First"}, {"y", "Other"}, {"x", "Second"}});
  write_text(data() / "instances" / "x" / "resources.json", "[]");
  EXPECT_EQ(call("delete_profile", R"({"id":"x"})"), ok("null"));
  EXPECT_EQ(ids_and_names(file_profiles()), (Pairs{{"y", "Other"}}));
  EXPECT_EQ(read_text(data() / "instances" / "x" / "resources.json"), "[]");
  // Unknown id: no error, file rewritten the same.
  EXPECT_EQ(call("delete_profile", R"({"id":"nope"})"), ok("null"));
  EXPECT_EQ(call("delete_profile", R"({"id":"y"})"), ok("null"));
  EXPECT_EQ(read_text(data() / "profiles.json"), "[]");
  EXPECT_EQ(call("get_profiles"), ok("[]"));
}

TEST_F(ProfileStoreTest, AFailedWriteKeepsTheChangeInMemory) {
  write_text(dir.path() / "not-a-folder", "x");
  // A plain file stands where the data folder should be, so nothing can be created beneath it and
  // each save fails with ENOTDIR, 20 on Linux. Start-up finds no profiles.json there either and
  // begins with one default profile.
  start(dir.path() / "not-a-folder");
  const std::string failed = "Failed to write profiles: Not a directory (os error 20)";
  EXPECT_EQ(call("create_profile", R"({"profile":)" + profile_json("", "Kept") + "}"), fail(failed));
  auto profiles = backend->state().profiles.copy();
  ASSERT_EQ(profiles.size(), 2u);  // the default profile, then the new one
  EXPECT_EQ(profiles[1].name, "Kept");
  EXPECT_EQ(call("update_profile", R"({"profile":)" + profile_json(profiles[1].id, "Changed") + "}"),
            fail(failed));
  EXPECT_EQ(backend->state().profiles.copy()[1].name, "Changed");
  // This removes the default profile, so the one left is the profile created above.
  EXPECT_EQ(call("delete_profile", R"({"id":")" + profiles[0].id + R"("})"), fail(failed));
  EXPECT_EQ(backend->state().profiles.copy().size(), 1u);
  EXPECT_EQ(read_text(dir.path() / "not-a-folder"), "x");
}

TEST_F(ProfileStoreTest, TheNextSuccessfulSaveWritesEarlierChanges) {
  start_with({});
  // Make the file's name a folder so that writing it fails, then clear the way.
  std::filesystem::remove(data() / "profiles.json");
  std::filesystem::create_directory(data() / "profiles.json");
  write_text(data() / "profiles.json" / "blocker", "x");
  CommandAnswer failed = call("create_profile", R"({"profile":)" + profile_json("", "Early") + "}");
  EXPECT_FALSE(failed.ok);
  EXPECT_THAT(failed.text, ::testing::StartsWith("Failed to write profiles: "));
  // The folder is not empty, so a plain remove would fail; once it is gone the name is free for
  // the file again.
  std::filesystem::remove_all(data() / "profiles.json");
  ASSERT_TRUE(call("create_profile", R"({"profile":)" + profile_json("", "Late") + "}").ok);
  // Early kept id-1 through its failed save, and the second create wrote both, because a save
  // writes the whole list and not just the latest change.
  EXPECT_EQ(ids_and_names(file_profiles()), (Pairs{{"id-1", "Early"}, {"id-2", "Late"}}));
}

// A change of case or a trailing space makes a different id. Both exact matches go, first and
// last, and the two in the middle move up in their old order.
TEST(RemoveProfilesWithId, ComparesBytes) {
  std::vector<Profile> profiles(4);
  profiles[0].id = "a";
  profiles[1].id = "A";
  profiles[2].id = "a ";
  profiles[3].id = "a";
  remove_profiles_with_id(profiles, "a");
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].id, "A");
  EXPECT_EQ(profiles[1].id, "a ");
}

}  // namespace
}  // namespace fenro
