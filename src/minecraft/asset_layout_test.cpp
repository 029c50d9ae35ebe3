// Assets laid out by name for the versions that read them so: which folder,
// which names may become paths, links and copies, what a second run keeps, and
// the error texts.

#include "src/minecraft/asset_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "src/platform/log.h"
#include "src/platform/sha1.h"
#include "tests/testing/minecraft/game_files_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using testing::file_tree;
using ::testing::HasSubstr;
using testing::read_text;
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

struct Inode {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const Inode&, const Inode&) = default;
};

Inode inode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_dev, st.st_ino};
}

class AssetLayoutTest : public ::testing::Test {
 protected:
  fs::path assets() const { return dir.path() / "assets"; }
  fs::path folder() const { return dir.path() / "instance" / "resources"; }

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

  auto counts = lay_out_assets(index, assets(), folder());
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
  ASSERT_TRUE(lay_out_assets(index, assets(), folder()).ok());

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

  auto counts = lay_out_assets(index, assets(), folder());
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
  counts = lay_out_assets(index, assets(), folder());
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
  auto counts = lay_out_assets(index, assets(), folder());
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
  auto refused = lay_out_assets(index, assets(), folder());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid asset hash for b.txt: ../../" + std::string(34, 'a'));
  EXPECT_FALSE(fs::exists(folder()));

  // A folder where a name must go, and a file where a folder must go.
  index.objects.erase("b.txt");
  fs::create_directories(folder() / "a.txt");
  auto blocked = lay_out_assets(index, assets(), folder());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Failed to lay out asset a.txt: Is a directory (os error 21)");
  fs::remove(folder() / "a.txt");
  index.objects.erase("a.txt");
  write_text(folder() / "sound", "a file");
  add("sound/step.ogg", "step");
  auto not_folder = lay_out_assets(index, assets(), folder());
  ASSERT_FALSE(not_folder.ok());
  EXPECT_THAT(not_folder.error(), ::testing::StartsWith("Failed to lay out asset sound/step.ogg: "));
  EXPECT_EQ(read_text(folder() / "sound"), "a file");

  // An object missing from the store (the download never left it out).
  fs::remove(folder() / "sound");
  index.objects = {{"gone.txt", AssetObject{std::string(40, 'e'), 1}}};
  auto missing = lay_out_assets(index, assets(), folder());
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

  auto counts = lay_out_assets(index, assets(), target);
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(*counts, (AssetLayoutCounts{2, 0, 0}));
  EXPECT_EQ(file_tree(target),
            (std::map<std::string, std::string>{{"pack.mcmeta", "{}"}, {"sound/step/grass1.ogg", "grass"}}));
  EXPECT_NE(inode_of(target / "sound/step/grass1.ogg").dev, inode_of(object_file(sound)).dev);

  // The copies are right on the next run: found by their content, not made again.
  const Inode copied = inode_of(target / "sound/step/grass1.ogg");
  counts = lay_out_assets(index, assets(), target);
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

}  // namespace
}  // namespace fenro
