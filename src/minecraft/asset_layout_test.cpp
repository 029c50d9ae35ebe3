// Assets laid out by name for the versions that read them so: which folder,
// which names may become paths, links and copies, what a second run keeps, and
// the error texts.

#include "src/minecraft/asset_layout.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/platform/log.h"
#include "src/platform/sha1.h"
#include "tests/testing/minecraft/game_files_testing.h"
#include "tests/testing/platform/folder_snapshot_testing.h"
#include "tests/testing/platform/link_swap_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using testing::file_tree;
using ::testing::HasSubstr;
using testing::Inode;
using testing::inode_of;
using testing::read_text;
using testing::Seen;
using testing::snapshot;
using testing::write_text;

TEST(GameAssetsDirTest, TheFolderFollowsTheIndexFlags) {
  struct Case {
    bool map_to_resources;
    bool is_virtual;
    std::string id;
    fs::path folder;
  };
  const std::vector<Case> cases = {
      {false, false, "19", "/data/assets"},
      {false, true, "legacy", "/data/assets/virtual/legacy"},
      {true, false, "pre-1.6", "/data/instances/p/resources"},
      {true, true, "both", "/data/instances/p/resources"},
      // Without the flag the id names no folder, so it is not looked at.
      {false, false, "../../x", "/data/assets"},
  };
  for (const Case& c : cases) {
    AssetIndexJson index;
    index.map_to_resources = c.map_to_resources;
    index.is_virtual = c.is_virtual;
    auto folder = game_assets_dir(index, c.id, "/data/assets", "/data/instances/p");
    ASSERT_TRUE(folder.ok()) << c.id << ": " << folder.error();
    EXPECT_EQ(*folder, c.folder) << c.id;
  }

  AssetIndexJson index;
  index.is_virtual = true;
  for (const std::string& bad : {std::string(""), std::string(".."), std::string("../legacy"),
                                 std::string("/legacy"), std::string("a\\b"), std::string("C:x")}) {
    auto folder = game_assets_dir(index, bad, "/data/assets", "/data/instances/p");
    ASSERT_FALSE(folder.ok()) << bad;
    EXPECT_EQ(folder.error(), "Invalid asset index id: " + bad);
  }
}

TEST(GameAssetsDirTest, OnlyNamesThatStayInTheFolderArePaths) {
  for (const char* good : {"pack.mcmeta", "sound/step/grass1.ogg", "READ_ME_I_AM_VERY_IMPORTANT.txt",
                           "a..b/c", "..hidden", "lang/en_US.lang"}) {
    EXPECT_TRUE(is_asset_file_name(good)) << good;
  }
  for (const std::string& bad :
       {std::string(""), std::string(".."), std::string("../x"), std::string("a/../../x"),
        std::string("a/.."), std::string("/etc/passwd"), std::string("C:x"), std::string("a\\b"),
        std::string("a//b"), std::string("a/"), std::string("."), std::string("./x"), std::string("a/./b"),
        std::string("a\0b", 3)}) {
    EXPECT_FALSE(is_asset_file_name(bad)) << bad;
  }
}

class AssetLayoutTest : public ::testing::Test {
 protected:
  fs::path assets() const { return dir.path() / "assets"; }
  fs::path instance() const { return dir.path() / "instance"; }
  fs::path folder() const { return instance() / "resources"; }

  // The layout of a version before 1.6: "resources" in the game folder.
  Result<AssetLayoutCounts> lay_out() const {
    return lay_out_assets(index, assets(), instance(), "resources");
  }

  // Puts an object in the store, as the download leaves it, and names it in the index.
  std::string add(const std::string& name, const std::string& content) {
    const std::string hash = sha1_hex(content);
    const fs::path file = object_file(hash);
    if (!fs::exists(file)) write_text(file, content);
    index.objects[name] = AssetObject{hash, content.size()};
    return hash;
  }
  fs::path object_file(const std::string& hash) const {
    return assets() / "objects" / hash.substr(0, 2) / hash;
  }

  testing::ScratchDir dir;
  AssetIndexJson index;
};

TEST_F(AssetLayoutTest, EveryNameBecomesALinkToItsObject) {
  const std::string cave = add("sound/ambient/cave/cave1.ogg", "cave sound");
  add("sounds/ambient/cave/cave1.ogg", "cave sound");  // the same object under a second name
  const std::string icon = add("icons/icon_16x16.png", "icon");
  add("READ_ME_I_AM_VERY_IMPORTANT.txt", "");

  auto counts = lay_out();
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(*counts, (AssetLayoutCounts{4, 0, 0}));
  // Exactly these files, so no temporary stayed behind.
  EXPECT_EQ(file_tree(folder()), (std::map<std::string, std::string>{
                                     {"READ_ME_I_AM_VERY_IMPORTANT.txt", ""},
                                     {"icons/icon_16x16.png", "icon"},
                                     {"sound/ambient/cave/cave1.ogg", "cave sound"},
                                     {"sounds/ambient/cave/cave1.ogg", "cave sound"},
                                 }));
  // One file system here: each name is the object itself, not a copy of it.
  EXPECT_EQ(inode_of(folder() / "sound/ambient/cave/cave1.ogg"), inode_of(object_file(cave)));
  EXPECT_EQ(inode_of(folder() / "sounds/ambient/cave/cave1.ogg"), inode_of(object_file(cave)));
  EXPECT_EQ(inode_of(folder() / "icons/icon_16x16.png"), inode_of(object_file(icon)));
}

TEST_F(AssetLayoutTest, ASecondRunKeepsWhatIsRightAndReplacesWhatIsNot) {
  add("linked.ogg", "linked");
  add("copied.ogg", "copied");
  const std::string changed = add("changed.ogg", "the right content");
  add("short.ogg", "the right length?");
  const std::string linked_elsewhere = add("link-to-other.ogg", "own content");
  add("other.ogg", "other content");
  add("dir/in/the/way.txt", "later");
  ASSERT_TRUE(lay_out().ok());

  // A copy with the right content (an earlier copy across file systems) is right too.
  fs::remove(folder() / "copied.ogg");
  write_text(folder() / "copied.ogg", "copied");
  // Wrong content of the right length, a cut file, a link to another object, a symbolic link.
  write_text(folder() / "changed.ogg.new", "THE RIGHT CONTENT");
  fs::rename(folder() / "changed.ogg.new", folder() / "changed.ogg");
  fs::remove(folder() / "short.ogg");
  write_text(folder() / "short.ogg", "the right");
  fs::remove(folder() / "link-to-other.ogg");
  fs::create_hard_link(object_file(sha1_hex("other content")), folder() / "link-to-other.ogg");
  fs::remove(folder() / "dir/in/the/way.txt");
  fs::create_symlink(object_file(sha1_hex("later")), folder() / "dir/in/the/way.txt");

  std::map<std::string, Inode> before;
  for (const auto& [name, object] : index.objects) before[name] = inode_of(folder() / name);

  auto counts = lay_out();
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(*counts, (AssetLayoutCounts{4, 3, 0}));
  for (const char* kept : {"linked.ogg", "copied.ogg", "other.ogg"}) {
    EXPECT_EQ(inode_of(folder() / kept), before[kept]) << kept << " was made again";
  }
  for (const auto& [name, object] : index.objects) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder() / name))) << name;
    EXPECT_TRUE(file_sha1_matches(folder() / name, object.hash)) << name;
  }
  EXPECT_EQ(inode_of(folder() / "changed.ogg"), inode_of(object_file(changed)));
  EXPECT_EQ(inode_of(folder() / "link-to-other.ogg"), inode_of(object_file(linked_elsewhere)));
  // The stored objects themselves were never written through a laid-out name.
  EXPECT_EQ(read_text(object_file(sha1_hex("other content"))), "other content");

  // A third run has nothing left to do.
  counts = lay_out();
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(*counts, (AssetLayoutCounts{0, 7, 0}));
}

TEST_F(AssetLayoutTest, NamesThatWouldLeaveTheFolderAreSkippedWithAWarning) {
  add("good.txt", "good");
  for (const std::string name : {"../escaped.txt", "/tmp/absolute.txt", "a/../../escaped2.txt", "C:drive.txt",
                                 "back\\slash.txt", "a//b.txt"}) {
    add(name, "bad " + name);
  }
  LogCapture log;
  auto counts = lay_out();
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(*counts, (AssetLayoutCounts{1, 0, 6}));
  EXPECT_EQ(file_tree(folder()), (std::map<std::string, std::string>{{"good.txt", "good"}}));
  EXPECT_FALSE(fs::exists(folder().parent_path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(folder().parent_path().parent_path() / "escaped2.txt"));
  EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));
  EXPECT_THAT(log.text(), HasSubstr("[Launch] Asset name skipped, it is no path inside " + folder().string() +
                                    ": ../escaped.txt"));
}

TEST_F(AssetLayoutTest, Failures) {
  // A bad hash stops the layout before any name is laid out.
  add("a.txt", "a");
  index.objects["b.txt"] = AssetObject{"../../" + std::string(34, 'a'), 1};
  auto refused = lay_out();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid asset hash for b.txt: ../../" + std::string(34, 'a'));
  EXPECT_FALSE(fs::exists(folder()));

  // A folder where a name must go, and a file where a folder must go.
  index.objects.erase("b.txt");
  fs::create_directories(folder() / "a.txt");
  auto blocked = lay_out();
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Failed to lay out asset a.txt: Is a directory (os error 21)");
  fs::remove(folder() / "a.txt");
  index.objects.erase("a.txt");
  write_text(folder() / "sound", "a file");
  add("sound/step.ogg", "step");
  auto not_folder = lay_out();
  ASSERT_FALSE(not_folder.ok());
  EXPECT_THAT(not_folder.error(), ::testing::StartsWith("Failed to lay out asset sound/step.ogg: "));
  EXPECT_EQ(read_text(folder() / "sound"), "a file");

  // An object missing from the store (the download never left it out).
  fs::remove(folder() / "sound");
  index.objects = {{"gone.txt", AssetObject{std::string(40, 'e'), 1}}};
  auto missing = lay_out();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to lay out asset gone.txt: No such file or directory (os error 2)");
  EXPECT_EQ(file_tree(folder()), (std::map<std::string, std::string>{}));
}

// The memory file system, when the machine has one apart from the temporary folder's, is a second
// one: a link cannot cross between the two.
TEST_F(AssetLayoutTest, AcrossFileSystemsTheObjectsAreCopied) {
  const fs::path memory = "/dev/shm";
  if (::access(memory.c_str(), W_OK) != 0) GTEST_SKIP() << "no second file system beside " << dir.path();
  testing::ScratchDir other("fenro-test", memory);
  if (inode_of(other.path()).dev == inode_of(dir.path()).dev) {
    GTEST_SKIP() << "no second file system beside " << dir.path();
  }
  const std::string sound = add("sound/step/grass1.ogg", "grass");
  add("pack.mcmeta", "{}");
  const fs::path target = other.path() / "resources";

  auto counts = lay_out_assets(index, assets(), other.path(), "resources");
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(*counts, (AssetLayoutCounts{2, 0, 0}));
  EXPECT_EQ(file_tree(target),
            (std::map<std::string, std::string>{{"pack.mcmeta", "{}"}, {"sound/step/grass1.ogg", "grass"}}));
  EXPECT_NE(inode_of(target / "sound/step/grass1.ogg").dev, inode_of(object_file(sound)).dev);

  // The copies are right on the next run: found by their content, not made again.
  const Inode copied = inode_of(target / "sound/step/grass1.ogg");
  counts = lay_out_assets(index, assets(), other.path(), "resources");
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(*counts, (AssetLayoutCounts{0, 2, 0}));
  EXPECT_EQ(inode_of(target / "sound/step/grass1.ogg"), copied);
}

TEST_F(AssetLayoutTest, TheLaunchStepLaysOutOnlyForTheOlderForms) {
  add("icons/icon_16x16.png", "icon");
  const fs::path game = dir.path() / "instance";
  LogCapture log;

  // Neither flag: the objects stay where they are, nothing else is written.
  auto plain = prepare_game_assets(index, "19", assets(), game);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(*plain, assets());
  EXPECT_FALSE(fs::exists(assets() / "virtual"));
  EXPECT_FALSE(fs::exists(game));

  index.is_virtual = true;
  auto virtual_dir = prepare_game_assets(index, "legacy", assets(), game);
  ASSERT_TRUE(virtual_dir.ok()) << virtual_dir.error();
  EXPECT_EQ(*virtual_dir, assets() / "virtual" / "legacy");
  EXPECT_EQ(read_text(assets() / "virtual/legacy/icons/icon_16x16.png"), "icon");

  index.is_virtual = false;
  index.map_to_resources = true;
  auto resources = prepare_game_assets(index, "pre-1.6", assets(), game);
  ASSERT_TRUE(resources.ok()) << resources.error();
  EXPECT_EQ(*resources, game / "resources");
  EXPECT_EQ(read_text(game / "resources/icons/icon_16x16.png"), "icon");
  auto again = prepare_game_assets(index, "pre-1.6", assets(), game);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_THAT(log.text(), HasSubstr("[Launch] Assets laid out by name in " + (game / "resources").string() +
                                    ": 0 placed, 1 already in place"));

  index.map_to_resources = false;
  index.is_virtual = true;
  auto refused = prepare_game_assets(index, "../outside", assets(), game);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid asset index id: ../outside");
}

std::string with_newlines_escaped(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
    text.replace(at, 1, "\\n");
  return text;
}

TEST_F(AssetLayoutTest, ALinkThatLeadsOutIsNeverWrittenThrough) {
  add("pack.mcmeta", "{}");
  add("sound/step.ogg", "step");
  struct Case {
    std::string name;
    bool is_virtual;   // laid out beneath the assets folder, else beneath the game folder
    std::string link;  // where the link is, below that folder
    // The link's text, given the player's folder outside.
    std::function<std::string(const fs::path& outside)> text;
    std::string summary;  // "{placed} placed, {kept} already in place"
    std::size_t refused;  // names the link took (one warning); 0: the link is followed
    // The files laid out, below that folder, each the object itself.
    std::vector<std::string> laid_out;
  };
  auto absolute = [](const fs::path& outside) { return outside.string(); };
  const std::vector<Case> cases = {
      // The player linked the whole folder elsewhere: nothing is laid out there, and the game is
      // still told the folder, to read what the player keeps in it.
      {"the resources folder itself", false, "resources", absolute, "0 placed, 0 already in place", 2, {}},
      {"a folder inside resources",
       false,
       "resources/sound",
       absolute,
       "1 placed, 0 already in place",
       1,
       {"resources/pack.mcmeta"}},
      {"a relative link that climbs out",
       false,
       "resources/sound",
       [](const fs::path& outside) { return "../../" + outside.filename().string(); },
       "1 placed, 0 already in place",
       1,
       {"resources/pack.mcmeta"}},
      {"the folder of a legacy index",
       true,
       "virtual/legacy",
       absolute,
       "0 placed, 0 already in place",
       2,
       {}},
      // Links that stay in the folder are followed (and what they name is made); a name that is
      // itself a link is replaced, never followed.
      {"a link that stays inside",
       false,
       "resources",
       [](const fs::path&) { return "shared"; },
       "2 placed, 0 already in place",
       0,
       {"shared/pack.mcmeta", "shared/sound/step.ogg"}},
      {"a name that is a link out",
       false,
       "resources/pack.mcmeta",
       [](const fs::path& outside) { return (outside / "pack.mcmeta").string(); },
       "2 placed, 0 already in place",
       0,
       {"resources/pack.mcmeta", "resources/sound/step.ogg"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path game = dir.path() / ("game-" + std::to_string(i));
    const fs::path base = c.is_virtual ? assets() : game;
    // The player's own files, named as the assets are; a line feed in the folder's name, too.
    const fs::path outside = dir.path() / ("the player's\nown " + std::to_string(i));
    write_text(outside / "pack.mcmeta", "the player's pack");
    write_text(outside / "step.ogg", "the player's step");
    write_text(outside / "sound" / "step.ogg", "the player's sound");
    fs::create_directories((base / c.link).parent_path());
    fs::create_directories(game);
    const std::string text = c.text(outside);
    fs::create_symlink(text, base / c.link);
    const std::map<std::string, Seen> outside_before = snapshot(outside);
    index.is_virtual = c.is_virtual;
    index.map_to_resources = !c.is_virtual;
    LogCapture log;

    auto folder = prepare_game_assets(index, "legacy", assets(), game);
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(*folder, c.is_virtual ? assets() / "virtual/legacy" : game / "resources");

    EXPECT_EQ(snapshot(outside), outside_before) << "written, replaced or added outside";
    for (const std::string& name : c.laid_out) {
      const std::string asset = name.substr(name.find('/') + 1);
      EXPECT_EQ(inode_of(base / name), inode_of(object_file(index.objects.at(asset).hash))) << name;
    }
    const std::string logged = log.text();
    EXPECT_THAT(logged, HasSubstr("[info] [launch] [Launch] Assets laid out by name in " + folder->string() +
                                  ": " + c.summary + "\n"));
    if (c.refused > 0) {
      EXPECT_THAT(logged,
                  HasSubstr(fmt::format("[warning] [launch] [Launch] {} assets not laid out by name: {} "
                                        "leads outside {}: it is a link to {}\n",
                                        c.refused, (base / c.link).string(), base.string(),
                                        with_newlines_escaped(text))));
    } else {
      EXPECT_THAT(logged, ::testing::Not(HasSubstr("[warning]")));
    }
  }
}

// A folder of the layout that keeps changing places with a link out, as fast as the system
// allows, while names are laid out in it: each name lands inside or is refused, never outside.
TEST_F(AssetLayoutTest, AFolderSwappedWithALinkOutMeanwhileIsNeverWrittenThrough) {
  constexpr int kNames = 40;
  // Enough for a layout that checks a folder and then writes by its path to lose the race.
  constexpr int kRounds = 2000;
  const fs::path outside = dir.path() / "outside";
  for (int i = 0; i < kNames; ++i)
    write_text(outside / fmt::format("a{}.ogg", i), fmt::format("the player's {}", i));
  const std::map<std::string, Seen> outside_before = snapshot(outside);
  add("flip/a0.ogg", "a sound");
  const AssetObject object = index.objects.begin()->second;
  fs::create_directories(folder() / "flip");
  LogCapture quiet;  // each refusal warns

  std::size_t inside = 0;
  std::size_t refused = 0;
  {
    testing::LinkSwapper swapper(folder(), outside);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0;
         (round < kRounds || inside == 0 || refused == 0) && std::chrono::steady_clock::now() < deadline;
         ++round) {
      // A new name each round, so that every round writes; the first ones are there outside too.
      index.objects = {{fmt::format("flip/a{}.ogg", round), object}};
      auto counts = lay_out();
      EXPECT_TRUE(counts.ok()) << counts.error();
      if (!counts) break;
      inside += counts->placed + counts->kept;
      refused += counts->skipped;
    }
    EXPECT_EQ(swapper.stop(), 0);
  }
  EXPECT_GT(inside, 0u);
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(snapshot(outside), outside_before) << "written, replaced or added outside";
}

}  // namespace
}  // namespace fenro
