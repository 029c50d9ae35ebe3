#include "src/shell/plugin_fs_scope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "src/shell/plugin_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using testing::PluginTest;

class FsScopeTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    outside_ = scratch_.path() / "outside";
    fs::create_directories(outside_ / "inner");
    testing::write_text(outside_ / "secret.txt", "outside");
    testing::write_text(app_data() / "inside.txt", "inside");
    fs::create_directories(app_data() / "sub");
    testing::write_text(home_ / "Documents" / "letter.txt", "mine");
  }
  fs::path outside_;
};

struct ScopeCase {
  const char* name;
  // The path the page gives, made from the app data folder, the home folder and the outside folder.
  std::function<std::string(const fs::path& app, const fs::path& home, const fs::path& outside)> path;
  // Links made first: (link inside the app data folder, its target text).
  std::vector<std::pair<std::string, std::function<std::string(const fs::path&, const fs::path&)>>> links;
  bool allowed;
};

TEST_F(FsScopeTest, PathsAreMatchedAfterFoldingAndFollowingLinks) {
  const ScopeCase cases[] = {
      {"a file inside", [](auto& app, auto&, auto&) { return (app / "inside.txt").string(); }, {}, true},
      {"the folder itself", [](auto& app, auto&, auto&) { return app.string(); }, {}, true},
      {"the folder with a trailing slash", [](auto& app, auto&, auto&) { return app.string() + "/"; }, {}, true},
      {"a missing file deep inside", [](auto& app, auto&, auto&) { return (app / "a/b/c.txt").string(); }, {}, true},
      {"a .. that stays inside", [](auto& app, auto&, auto&) { return app.string() + "/sub/../inside.txt"; }, {},
       true},
      {"the folder's parent by ..", [](auto& app, auto&, auto&) { return app.string() + "/.."; }, {}, false},
      {"$APPDATA/../x", [](auto& app, auto&, auto&) { return app.string() + "/../x"; }, {}, false},
      {"climbing out through a missing folder",
       [](auto& app, auto&, auto&) { return app.string() + "/missing/../../x"; }, {}, false},
      {"a sibling whose name starts like the folder",
       [](auto& app, auto&, auto&) { return app.string() + "-evil/x"; }, {}, false},
      {"the documents folder",
       [](auto&, auto& home, auto&) { return (home / "Documents/letter.txt").string(); }, {}, false},
      {"a relative path", [](auto&, auto&, auto&) { return std::string("inside.txt"); }, {}, false},
      {"the literal variable", [](auto&, auto&, auto&) { return std::string("$APPDATA/../x"); }, {}, false},
      {"an empty path", [](auto&, auto&, auto&) { return std::string(); }, {}, false},
      {"a link to a folder outside",
       [](auto& app, auto&, auto&) { return (app / "out/secret.txt").string(); },
       {{"out", [](auto&, auto& outside) { return outside.string(); }}}, false},
      {"a dangling link to a file outside",
       [](auto& app, auto&, auto&) { return (app / "dangling").string(); },
       {{"dangling", [](auto&, auto& outside) { return (outside / "new.txt").string(); }}}, false},
      {"a relative link that climbs out",
       [](auto& app, auto&, auto&) { return (app / "up/outside/secret.txt").string(); },
       {{"up", [](auto&, auto&) { return std::string("../../../.."); }}}, false},
      {"a link and .. after it (the system follows the link first)",
       [](auto& app, auto&, auto&) { return (app / "deep/../secret.txt").string(); },
       {{"deep", [](auto&, auto& outside) { return (outside / "inner").string(); }}}, false},
      {"a link that stays inside", [](auto& app, auto&, auto&) { return (app / "alias/x.txt").string(); },
       {{"alias", [](auto& app, auto&) { return (app / "sub").string(); }}}, true},
      {"a loop of links", [](auto& app, auto&, auto&) { return (app / "loop/x").string(); },
       {{"loop", [](auto& app, auto&) { return (app / "loop").string(); }}}, false},
  };
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app_data());
    fs::create_directories(app_data() / "sub");
    for (const auto& [link, target] : c.links) fs::create_symlink(target(app_data(), outside_), app_data() / link);
    const std::string given = c.path(app_data(), home_, outside_);
    auto scoped = scoped_path(env_, given);
    EXPECT_EQ(scoped.ok(), c.allowed);
    if (!c.allowed) {
      EXPECT_EQ(scoped.ok() ? "" : scoped.error(), "forbidden path: " + given);
      // Through the plugin, too: nothing outside is written.
      EXPECT_EQ(fails("fs", "write_text_file", {{"path", given}, {"data", "x"}}), "forbidden path: " + given);
    }
  }
  EXPECT_FALSE(fs::exists(outside_ / "new.txt"));
  EXPECT_EQ(testing::read_text(outside_ / "secret.txt"), "outside");
}

TEST_F(FsScopeTest, ReadFileInsideAnswersAndTheDocumentsFolderIsRefused) {
  EXPECT_EQ(ok("fs", "read_text_file", {{"path", in_app_data("inside.txt")}}), "\"inside\"");
  const std::string letter = (home_ / "Documents/letter.txt").string();
  EXPECT_EQ(fails("fs", "read_file", {{"path", letter}}), "forbidden path: " + letter);
}

TEST_F(FsScopeTest, EveryPathOfATwoPathOperationIsChecked) {
  const std::string inside = in_app_data("inside.txt");
  const std::string out = (outside_ / "copy.txt").string();
  EXPECT_EQ(fails("fs", "copy_file", {{"fromPath", inside}, {"toPath", out}}), "forbidden path: " + out);
  EXPECT_EQ(fails("fs", "rename", {{"oldPath", (outside_ / "secret.txt").string()}, {"newPath", inside}}),
            "forbidden path: " + (outside_ / "secret.txt").string());
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(testing::read_text(app_data() / "inside.txt"), "inside");
}

TEST_F(FsScopeTest, DenyEntriesWinOverAllowEntries) {
  env_.fs_deny = {"$APPDATA/private/**"};
  EXPECT_EQ(fails("fs", "exists", {{"path", in_app_data("private/key")}}),
            "forbidden path: " + in_app_data("private/key"));
  EXPECT_EQ(ok("fs", "exists", {{"path", in_app_data("private")}}), "false");
}

TEST_F(FsScopeTest, TheFolderReachedThroughALinkIsStillItself) {
  // The app data folder itself may sit behind a link (a home folder on another disk).
  fs::path real = scratch_.path() / "real-data";
  fs::create_directories(real);
  fs::path linked = scratch_.path() / "linked-data";
  fs::create_symlink(real, linked);
  env_.app_data_dir = linked;
  EXPECT_EQ(ok("fs", "write_text_file", {{"path", (linked / "a.txt").string()}, {"data", "via link"}}), "null");
  EXPECT_EQ(testing::read_text(real / "a.txt"), "via link");
}

TEST(FollowLinks, FoldsDotDotAfterFollowingEachLink) {
  testing::ScratchDir dir;
  fs::create_directories(dir.path() / "a/b");
  fs::create_symlink(dir.path() / "a/b", dir.path() / "l");
  EXPECT_EQ(follow_links(dir.path() / "l/../x"), dir.path() / "a/x");
  EXPECT_EQ(follow_links(dir.path() / "missing/../y"), dir.path() / "y");
  EXPECT_EQ(follow_links(fs::path("/../..")), fs::path("/"));
}

}  // namespace
}  // namespace fenro
