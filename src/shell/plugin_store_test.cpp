#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/testing/shell/plugin_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using testing::PluginTest;

class StorePluginTest : public PluginTest {
 protected:
  std::uint64_t load(const std::string& path, json::Object extra = {}) {
    extra["path"] = path;
    auto rid = json::parse(ok("store", "load", std::move(extra)));
    return rid && rid->is_u64() ? rid->as_u64() : 0;
  }
  json::Object with(std::uint64_t rid, json::Object args = {}) {
    args["rid"] = rid;
    return args;
  }
};

TEST_F(StorePluginTest, SavedValuesSurviveANewShellAndAReload) {
  std::uint64_t rid = load("settings.json");
  EXPECT_EQ(ok("store", "set", with(rid, {{"key", "theme"}, {"value", "dark"}})), "null");
  EXPECT_EQ(ok("store", "set", with(rid, {{"key", "size"}, {"value", json::Object{{"w", 3}}}})), "null");
  EXPECT_EQ(ok("store", "save", with(rid)), "null");
  EXPECT_EQ(testing::read_text(app_data() / "settings.json"),
            "{\n  \"size\": {\n    \"w\": 3\n  },\n  \"theme\": \"dark\"\n}");

  // A new shell (fresh resource table) finds the saved values.
  env_.state = make_plugin_state();
  std::uint64_t again = load("settings.json");
  EXPECT_EQ(ok("store", "get", with(again, {{"key", "theme"}})), R"(["dark",true])");

  // Unsaved changes go away on reload; the file is what counts.
  EXPECT_EQ(ok("store", "set", with(again, {{"key", "theme"}, {"value", "light"}})), "null");
  EXPECT_EQ(ok("store", "reload", with(again)), "null");
  EXPECT_EQ(ok("store", "get", with(again, {{"key", "theme"}})), R"(["dark",true])");
}

TEST_F(StorePluginTest, KeysValuesAndEntriesInKeyOrder) {
  std::uint64_t rid = load("kv.json");
  EXPECT_EQ(ok("store", "get", with(rid, {{"key", "none"}})), "[null,false]");
  for (const char* key : {"b", "a", "c"}) ok("store", "set", with(rid, {{"key", key}, {"value", key}}));
  EXPECT_EQ(ok("store", "length", with(rid)), "3");
  EXPECT_EQ(ok("store", "keys", with(rid)), R"(["a","b","c"])");
  EXPECT_EQ(ok("store", "values", with(rid)), R"(["a","b","c"])");
  EXPECT_EQ(ok("store", "entries", with(rid)), R"([["a","a"],["b","b"],["c","c"]])");
  EXPECT_EQ(ok("store", "has", with(rid, {{"key", "b"}})), "true");
  EXPECT_EQ(ok("store", "delete", with(rid, {{"key", "b"}})), "true");
  EXPECT_EQ(ok("store", "delete", with(rid, {{"key", "b"}})), "false");
  EXPECT_EQ(ok("store", "has", with(rid, {{"key", "b"}})), "false");
  EXPECT_EQ(ok("store", "clear", with(rid)), "null");
  EXPECT_EQ(ok("store", "length", with(rid)), "0");
}

TEST_F(StorePluginTest, DefaultsFillANewStoreAndComeBackOnReset) {
  std::uint64_t rid = load("d.json", {{"options", json::Object{{"defaults", json::Object{{"volume", 5}}}}}});
  EXPECT_EQ(ok("store", "entries", with(rid)), R"([["volume",5]])");
  ok("store", "set", with(rid, {{"key", "volume"}, {"value", 9}}));
  ok("store", "set", with(rid, {{"key", "extra"}, {"value", true}}));
  EXPECT_EQ(ok("store", "reset", with(rid)), "null");
  EXPECT_EQ(ok("store", "entries", with(rid)), R"([["volume",5]])");
}

TEST_F(StorePluginTest, OneFileIsOneStore) {
  std::uint64_t rid = load("same.json");
  EXPECT_EQ(load(in_app_data("same.json")), rid);
  EXPECT_EQ(ok("store", "get_store", {{"path", "same.json"}}), std::to_string(rid));
  EXPECT_EQ(ok("store", "get_store", {{"path", "other.json"}}), "null");
  EXPECT_EQ(ok("resources", "close", {{"rid", rid}}), "null");
  EXPECT_EQ(ok("store", "get_store", {{"path", "same.json"}}), "null");
}

TEST_F(StorePluginTest, AFileThatIsNoObjectIsRefusedAndKept) {
  const std::string broken = "{\"a\": 1,";
  testing::write_text(app_data() / "broken.json", broken);
  testing::write_text(app_data() / "list.json", "[1]");
  EXPECT_EQ(fails("store", "load", {{"path", "broken.json"}}),
            "failed to load store broken.json: EOF while parsing a value at line 1 column 8");
  EXPECT_EQ(fails("store", "load", {{"path", "list.json"}}),
            "failed to load store list.json: the file does not hold a JSON object");
  EXPECT_EQ(testing::read_text(app_data() / "broken.json"), broken);

  // A file spoiled after loading: reload refuses and the held values stay.
  std::uint64_t rid = load("later.json");
  ok("store", "set", with(rid, {{"key", "k"}, {"value", 1}}));
  testing::write_text(app_data() / "later.json", "nonsense");
  EXPECT_EQ(fails("store", "reload", with(rid)),
            "failed to load store later.json: expected ident at line 1 column 2");
  EXPECT_EQ(ok("store", "get", with(rid, {{"key", "k"}})), "[1,true]");
}

TEST_F(StorePluginTest, StoresStayInsideTheAppDataFolder) {
  for (std::string path : {"../escape.json", "/etc/passwd", ""}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fails("store", "load", {{"path", path}}), "forbidden path: " + path);
  }
  EXPECT_FALSE(fs::exists(app_data().parent_path() / "escape.json"));
}

TEST_F(StorePluginTest, SaveMakesTheFolderAndReportsAFailure) {
  std::uint64_t rid = load("deep/er/s.json");
  ok("store", "set", with(rid, {{"key", "k"}, {"value", 1}}));
  EXPECT_EQ(ok("store", "save", with(rid)), "null");
  EXPECT_EQ(testing::read_text(app_data() / "deep/er/s.json"), "{\n  \"k\": 1\n}");

  std::uint64_t blocked = load("blocked/s.json");
  testing::write_text(app_data() / "blocked", "a file where the folder should be");
  EXPECT_EQ(fails("store", "save", with(blocked)),
            "failed to save store blocked/s.json: Not a directory (os error 20)");
}

TEST_F(StorePluginTest, WrongIdsAndOperations) {
  std::uint64_t file = json::parse(ok("fs", "create", {{"path", in_app_data("f")}}))->as_u64();
  EXPECT_EQ(fails("store", "get", with(file, {{"key", "k"}})),
            "resource " + std::to_string(file) + " is not a store");
  EXPECT_EQ(fails("store", "length", with(999)), "resource 999 not found");
  EXPECT_EQ(fails("store", "set", with(load("s.json"), {{"key", "k"}})),
            "invalid args `value` for command `plugin:store|set`: command plugin:store|set missing required "
            "key value");
  EXPECT_EQ(fails("store", "compact", with(file)), "Command compact not found");
}

}  // namespace
}  // namespace fenro
