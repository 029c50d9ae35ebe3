/*
 * Drives the two resource commands through the backend and compares both their answers and the
 * files they leave in the data folder. The cases cover the round trip, unreadable lists, refused
 * ids, failing writes and bad arguments; the table at the end calls the name check directly.
 */
#include "src/core/instance_resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/testing/core/core_testing.h"

namespace fenro {
namespace {

using testing::read_text;
using testing::write_text;

// The input has an unknown member, "extra", and its second entry leaves out the optional members.
constexpr const char* kTwo =
    R"([{"slug":"sodium","title":"Sodium","icon_url":"http://i/s.png","resource_type":"mod","enabled":true,)"
    R"("version_id":"abc","file_name":"sodium.jar","file_url":"http://f/sodium.jar","extra":1},)"
    R"({"slug":"bsl","title":"BSL","resource_type":"shader","enabled":false}])";

// The same list after one trip through the InstanceResource type: "extra" is gone and each absent
// optional member is written as null.
constexpr const char* kTwoWritten =
    R"([{"slug":"sodium","title":"Sodium","icon_url":"http://i/s.png","resource_type":"mod","enabled":true,)"
    R"("version_id":"abc","file_name":"sodium.jar","file_url":"http://f/sodium.jar"},)"
    R"({"slug":"bsl","title":"BSL","icon_url":null,"resource_type":"shader","enabled":false,)"
    R"("version_id":null,"file_name":null,"file_url":null}])";

class InstanceResourcesTest : public testing::CoreFixture {
 protected:
  // The id is pasted in unescaped, so callers pass it as it must look inside a JSON string.
  CommandAnswer get(const std::string& id) {
    return call("get_instance_resources", R"({"profileId":")" + id + R"("})");
  }
  CommandAnswer save(const std::string& id, const std::string& list) {
    return call("save_instance_resources", R"({"profileId":")" + id + R"(","resources":)" + list + "}");
  }
};

TEST_F(InstanceResourcesTest, SaveAndReadBack) {
  start();
  EXPECT_EQ(get("p1"), ok("[]"));
  // Reading a profile without a list must not create its folder.
  EXPECT_FALSE(std::filesystem::exists(data() / "instances"));
  EXPECT_EQ(save("p1", kTwo), ok("null"));
  EXPECT_EQ(get("p1"), ok(kTwoWritten));
  auto written = json::from_text<std::vector<InstanceResource>>(kTwoWritten);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(read_text(data() / "instances" / "p1" / "resources.json"), json::to_pretty(*written));
  // The profile id is not looked up among the profiles.
  EXPECT_EQ(get("other"), ok("[]"));
  EXPECT_EQ(save("p1", "[]"), ok("null"));
  // A save replaces the whole list, so an empty one removes both earlier entries and leaves the
  // file in place.
  EXPECT_EQ(read_text(data() / "instances" / "p1" / "resources.json"), "[]");
  EXPECT_EQ(get("p1"), ok("[]"));
}

TEST_F(InstanceResourcesTest, BrokenFilesAnswerTheReadersText) {
  start();
  // Column 47 in the third case is the brace that closes the object, the first point where
  // `enabled` is known to be missing. The last case is stopped by the UTF-8 check, before the JSON
  // reader sees it.
  struct Case {
    std::string content;
    std::string expected;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"([{"slug":"a","title":"b","resource_type":"mod"}])", "missing field `enabled` at line 1 column 47"},
      {"\xff\xfe[]", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    write_text(data() / "instances" / "p" / "resources.json", c.content);
    EXPECT_EQ(get("p"), fail(c.expected)) << c.content;
    // A failed read leaves the broken file as it was, for the user to repair.
    EXPECT_EQ(read_text(data() / "instances" / "p" / "resources.json"), c.content);
  }
  // A folder in the file's place: the system's text, nothing in front.
  std::filesystem::remove(data() / "instances" / "p" / "resources.json");
  // stat succeeds on a folder, so this gets past the "no file yet" case and fails in the read
  // itself.
  std::filesystem::create_directory(data() / "instances" / "p" / "resources.json");
  EXPECT_EQ(get("p"), fail("Is a directory (os error 21)"));
}

TEST_F(InstanceResourcesTest, IdsThatAreNoPlainFolderNameAreRefused) {
  start();
  // The id ".." would lead here: <data>/instances/../resources.json is <data>/resources.json.
  write_text(data() / "resources.json", "[]");
  write_text(dir.path() / "resources.json", "[]");
  for (std::string id : {"", ".", "..", "../..", "a/b", "a\\\\b", "C:", "x:y", "/abs", "a\\u0000b"}) {
    CommandAnswer read = get(id);
    EXPECT_FALSE(read.ok) << id;
    EXPECT_THAT(read.text, ::testing::StartsWith("Invalid profile id: ")) << id;
    CommandAnswer written = save(id, "[]");
    EXPECT_FALSE(written.ok) << id;
    EXPECT_THAT(written.text, ::testing::StartsWith("Invalid profile id: ")) << id;
  }
  // The id is checked before any folder is made, so the refused saves leave no trace.
  EXPECT_FALSE(std::filesystem::exists(data() / "instances"));
  EXPECT_EQ(read_text(data() / "resources.json"), "[]");
  // Names with dots that stay inside are fine.
  EXPECT_EQ(save("..hidden", "[]"), ok("null"));
  EXPECT_EQ(save("a.b", "[]"), ok("null"));
  EXPECT_TRUE(std::filesystem::exists(data() / "instances" / "..hidden" / "resources.json"));
}

TEST_F(InstanceResourcesTest, WriteFailuresAnswerTheSystemText) {
  start();
  write_text(data() / "instances", "a file, not a folder");
  EXPECT_EQ(save("p", kTwo), fail("Not a directory (os error 20)"));
  // The same obstacle fails a save but not a read: stat cannot reach the list, which counts as no
  // list.
  EXPECT_EQ(get("p"), ok("[]"));

  write_text(dir.path() / "not-a-folder", "x");
  // Now the data folder itself is a plain file, so the save fails one level higher with the same
  // text.
  start(dir.path() / "not-a-folder");
  EXPECT_EQ(save("p", kTwo), fail("Not a directory (os error 20)"));
}

TEST_F(InstanceResourcesTest, BadResourcesArgumentIsRefusedBeforeAnyWrite) {
  start();
  EXPECT_EQ(save("p", R"([{"slug":"a","title":"b","resource_type":"mod","enabled":"true"}])"),
            fail("invalid args `resources` for command `save_instance_resources`: invalid type: string "
                 "\"true\", expected a boolean"));
  // Arguments are decoded before the save runs, so no folder appears; their errors name the
  // argument and, unlike those for a file, give no line or column.
  EXPECT_EQ(
      save("p", "{}"),
      fail("invalid args `resources` for command `save_instance_resources`: invalid type: map, expected a "
           "sequence"));
  EXPECT_FALSE(std::filesystem::exists(data() / "instances"));
}

TEST(PlainFolderName, Table) {
  EXPECT_TRUE(is_plain_folder_name("5d7c0c1e-2c1f-4b8e-9a3a-0b8a1f2e3d4c"));
  EXPECT_TRUE(is_plain_folder_name("My Pack (1)"));
  // Only the exact names "." and ".." are special; three dots are an ordinary name.
  EXPECT_TRUE(is_plain_folder_name("..."));
  using namespace std::string_view_literals;
  // The sv suffix keeps the full length: "a\0b"sv has three characters, while a view made from the
  // plain literal would be just "a" and pass.
  for (std::string_view bad : {""sv, "."sv, ".."sv, "a/b"sv, "a\\b"sv, "c:"sv, "a\0b"sv}) {
    EXPECT_FALSE(is_plain_folder_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace fenro
