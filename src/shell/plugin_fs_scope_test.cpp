#include "src/shell/plugin_fs_scope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/testing/platform/link_swap_testing.h"
#include "tests/testing/shell/plugin_testing.h"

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
      {"the folder with a trailing slash",
       [](auto& app, auto&, auto&) { return app.string() + "/"; },
       {},
       true},
      {"a missing file deep inside",
       [](auto& app, auto&, auto&) { return (app / "a/b/c.txt").string(); },
       {},
       true},
      {"a .. that stays inside",
       [](auto& app, auto&, auto&) { return app.string() + "/sub/../inside.txt"; },
       {},
       true},
      {"the folder's parent by ..", [](auto& app, auto&, auto&) { return app.string() + "/.."; }, {}, false},
      {"$APPDATA/../x", [](auto& app, auto&, auto&) { return app.string() + "/../x"; }, {}, false},
      {"climbing out through a missing folder",
       [](auto& app, auto&, auto&) { return app.string() + "/missing/../../x"; },
       {},
       false},
      {"a sibling whose name starts like the folder",
       [](auto& app, auto&, auto&) { return app.string() + "-evil/x"; },
       {},
       false},
      {"the documents folder",
       [](auto&, auto& home, auto&) { return (home / "Documents/letter.txt").string(); },
       {},
       false},
      {"a relative path", [](auto&, auto&, auto&) { return std::string("inside.txt"); }, {}, false},
      {"the literal variable", [](auto&, auto&, auto&) { return std::string("$APPDATA/../x"); }, {}, false},
      {"an empty path", [](auto&, auto&, auto&) { return std::string(); }, {}, false},
      {"a link to a folder outside",
       [](auto& app, auto&, auto&) { return (app / "out/secret.txt").string(); },
       {{"out", [](auto&, auto& outside) { return outside.string(); }}},
       false},
      {"a dangling link to a file outside",
       [](auto& app, auto&, auto&) { return (app / "dangling").string(); },
       {{"dangling", [](auto&, auto& outside) { return (outside / "new.txt").string(); }}},
       false},
      {"a relative link that climbs out",
       [](auto& app, auto&, auto&) { return (app / "up/outside/secret.txt").string(); },
       {{"up", [](auto&, auto&) { return std::string("../../../.."); }}},
       false},
      {"a link and .. after it (the system follows the link first)",
       [](auto& app, auto&, auto&) { return (app / "deep/../secret.txt").string(); },
       {{"deep", [](auto&, auto& outside) { return (outside / "inner").string(); }}},
       false},
      {"a link that stays inside",
       [](auto& app, auto&, auto&) { return (app / "alias/x.txt").string(); },
       {{"alias", [](auto& app, auto&) { return (app / "sub").string(); }}},
       true},
      {"a loop of links",
       [](auto& app, auto&, auto&) { return (app / "loop/x").string(); },
       {{"loop", [](auto& app, auto&) { return (app / "loop").string(); }}},
       false},
      // The operation opens the folded path ($APPDATA/b), whose own link leads out, while the path as
      // given (a is c/d, so a/../b is c/b) stays inside.
      {"a link folded away by .. before a link that leads out",
       [](auto& app, auto&, auto&) { return app.string() + "/a/../b"; },
       {{"a", [](auto&, auto&) { return std::string("c/d"); }},
        {"b", [](auto&, auto& outside) { return (outside / "secret.txt").string(); }}},
       false},
      {"the same behind a ./",
       [](auto& app, auto&, auto&) { return app.string() + "/a/./../b"; },
       {{"a", [](auto&, auto&) { return std::string("c/d"); }},
        {"b", [](auto&, auto& outside) { return (outside / "secret.txt").string(); }}},
       false},
      {"a link to a folder outside in the middle of the path",
       [](auto& app, auto&, auto&) { return app.string() + "/a/../mid/secret.txt"; },
       {{"a", [](auto&, auto&) { return std::string("c/d"); }},
        {"mid", [](auto&, auto& outside) { return outside.string(); }}},
       false},
      {"a relative link inside that climbs above the folder from below",
       [](auto& app, auto&, auto&) { return (app / "c/up/outside/secret.txt").string(); },
       {{"c/up", [](auto&, auto&) { return std::string("../../.."); }}},
       false},
      {"a link inside to a folder inside, then a name",
       [](auto& app, auto&, auto&) { return (app / "a/x.txt").string(); },
       {{"a", [](auto&, auto&) { return std::string("c/d"); }}},
       true},
  };
  for (const ScopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app_data());
    fs::create_directories(app_data() / "sub");
    fs::create_directories(app_data() / "c/d");
    for (const auto& [link, target] : c.links)
      fs::create_symlink(target(app_data(), outside_), app_data() / link);
    const std::string given = c.path(app_data(), home_, outside_);
    auto scoped = resolve_in_scope(env_, given);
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

// Every file and its text below `root`, to see that nothing out there changed.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    tree[name] = entry.is_symlink()        ? "-> " + fs::read_symlink(entry.path()).string()
                 : entry.is_regular_file() ? testing::read_text(entry.path())
                                           : "(folder)";
  }
  return tree;
}

TEST_F(FsScopeTest, PlantedLinksLeadNoOperationOut) {
  // a -> c/d stays inside; b -> a file outside, out -> the folder outside.
  fs::create_directories(app_data() / "c/d");
  fs::create_symlink("c/d", app_data() / "a");
  fs::create_symlink(outside_ / "secret.txt", app_data() / "b");
  fs::create_symlink(outside_, app_data() / "out");
  testing::write_text(app_data() / "c/kept.txt", "kept");
  const auto outside_before = tree_of(outside_);
  const std::string app = app_data().string();
  const std::string planted[] = {
      app + "/a/../b",
      app + "/a/./../b",
      app + "/a/../out/secret.txt",
      app + "/out/secret.txt",
      app + "/out/inner",
      app + "/b",
      app + "/out",
  };
  const std::string kept = in_app_data("c/kept.txt");
  // Each call gets the planted path under `key` (in a list for "paths") beside its other arguments.
  struct Call {
    const char* plugin;
    const char* op;
    const char* key;
    json::Object rest;
  };
  const json::Object recursive{{"options", json::Object{{"recursive", true}}}};
  const Call calls[] = {
      {"fs", "read_file", "path", {}},
      {"fs", "read_text_file", "path", {}},
      {"fs", "read_text_file_lines", "path", {}},
      {"fs", "write_file", "path", {{"data", json::Array{65}}}},
      {"fs", "write_text_file", "path", {{"data", "x"}}},
      {"fs", "write_text_file", "path", {{"data", "x"}, {"options", json::Object{{"append", true}}}}},
      {"fs", "create", "path", {}},
      {"fs", "open", "path", {{"options", json::Object{{"write", true}}}}},
      {"fs", "truncate", "path", {}},
      {"fs", "read_dir", "path", {}},
      {"fs", "exists", "path", {}},
      {"fs", "stat", "path", {}},
      {"fs", "lstat", "path", {}},
      {"fs", "mkdir", "path", recursive},
      {"fs", "remove", "path", {}},
      {"fs", "remove", "path", recursive},
      {"fs", "rename", "oldPath", {{"newPath", in_app_data("moved")}}},
      {"fs", "rename", "newPath", {{"oldPath", kept}}},
      {"fs", "copy_file", "fromPath", {{"toPath", in_app_data("copy")}}},
      {"fs", "copy_file", "toPath", {{"fromPath", kept}}},
      {"fs", "watch", "paths", recursive},
      {"image", "from_path", "path", {}},
      {"store", "load", "path", {}},
  };
  env_.events = [](std::string_view, std::string_view) {};
  for (const std::string& given : planted) {
    for (const Call& c : calls) {
      SCOPED_TRACE(std::string(c.plugin) + "|" + c.op + " " + c.key + "=" + given);
      json::Object args = c.rest;
      args[c.key] = std::string_view(c.key) == "paths" ? json::Value(json::Array{given}) : json::Value(given);
      EXPECT_EQ(fails(c.plugin, c.op, std::move(args)), "forbidden path: " + given);
    }
  }
  EXPECT_EQ(tree_of(outside_), outside_before);
  EXPECT_EQ(testing::read_text(app_data() / "c/kept.txt"), "kept");
  EXPECT_FALSE(fs::exists(app_data() / "moved"));
  EXPECT_FALSE(fs::exists(app_data() / "copy"));
}

// Runs `call` until it has both succeeded and been refused with `refusal` (or 20 s passed); any
// other answer fails the test.  Answers {successes, refusals}.
std::pair<int, int> race(const std::function<Result<std::string>()>& call, const std::string& refusal) {
  int done = 0;
  int refused = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((done == 0 || refused == 0) && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < 100; ++i) {
      Result<std::string> answer = call();
      if (answer) {
        ++done;
      } else if (answer.error() == refusal) {
        ++refused;
      } else {
        ADD_FAILURE() << "unexpected answer: " << answer.error();
        return {done, refused};
      }
    }
  }
  return {done, refused};
}

TEST_F(FsScopeTest, ALinkSwappedInBetweenCheckAndOpenIsNeverFollowed) {
  // The page writes to "flip" (a file inside, then a folder inside holding the file it writes)
  // while a second thread keeps swapping that name with a link out (to the file, to the folder).
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make_inside;
    fs::path outside_target;
    std::string given;
  };
  const Case cases[] = {
      {"a file swapped with a link to a file outside",
       [](const fs::path& p) { testing::write_text(p, "inside"); }, outside_ / "secret.txt",
       in_app_data("flip")},
      {"a folder swapped with a link to the folder outside",
       [](const fs::path& p) { fs::create_directory(p); }, outside_, in_app_data("flip/secret.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(app_data());
    fs::create_directories(app_data());
    c.make_inside(app_data() / "flip");
    const auto outside_before = tree_of(outside_);
    testing::LinkSwapper flipper(app_data(), c.outside_target);
    auto [written, refused] = race(
        [&] {
          return call("fs", "write_text_file", {{"path", c.given}, {"data", "overwritten"}});
        },
        "forbidden path: " + c.given);
    EXPECT_EQ(flipper.stop(), 0);
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(tree_of(outside_), outside_before);
  }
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
  EXPECT_EQ(ok("fs", "write_text_file", {{"path", (linked / "a.txt").string()}, {"data", "via link"}}),
            "null");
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
