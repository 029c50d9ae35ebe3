// Walks beneath a folder through the links a player or an attacker can plant: where each one
// leads, the texts of the walks refused, and the folders made on the way.

#include "src/platform/beneath.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

// `scratch` is declared before `root` and `outside` because their initialisers call scratch.path()
// and members are set up in declaration order. All three are ready when the constructor body
// plants the links.
class BeneathTest : public ::testing::Test {
 protected:
  BeneathTest() {
    // Makes `root` as well, as a parent of a/b; the links below need it to exist.
    fs::create_directories(root / "a" / "b");
    fs::create_directories(outside);
    // A relative text counts from the folder that holds the link, so this leads to root/a/b.
    fs::create_symlink("a/b", root / "in");
    fs::create_symlink(root / "a", root / "abs-in");
    fs::create_symlink(outside, root / "out");
    // Counted from `root`, ".." is the scratch folder, so this reaches the same `outside` as the
    // absolute link above.
    fs::create_symlink("../outside", root / "climb");
    // Each of the two links names the other, so following them never ends by itself; only the
    // limit on links stops the walk.
    fs::create_symlink("loop2", root / "loop1");
    fs::create_symlink("loop1", root / "loop2");
    testing::write_text(root / "file", "a file");
  }

  testing::ScratchDir scratch;
  const fs::path root = scratch.path() / "root";
  const fs::path outside = scratch.path() / "outside";
};

// Device and inode together identify a file, however it was reached. lstat does not follow a link
// at the end of `path`, so callers must pass the real place (root/a/b, not root/in). A descriptor
// that is not open makes fstat fail and the answer false.
bool same_file(int fd, const fs::path& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

TEST_F(BeneathTest, LinksAreFollowedOnlyWhileTheyStayBeneathTheRoot) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    LastLink last;
    std::string error;  // empty: the walk ends at `path`
    std::string path = {};
    std::string target = {};  // the name in the folder reached
    std::vector<std::string> missing = {};
    int blocked = 0;
  };
  const std::string r = root.string();
  // For {"in", "x"} the link's text a/b replaces "in", giving r/a/b/x. There x does not exist, yet
  // `missing` stays empty: it lists folders before the last name, as "new" and "deeper" are for
  // {"a", "new", "deeper", "x"}. With {"file", "x"} the walk stops at the file, so the name is
  // "file" and x appears nowhere. In {"a", "..", "climb", "x"} the ".." returns to the root first,
  // so the error names r/climb.
  const Case cases[] = {
      {"a relative link inside", {"in", "x"}, LastLink::follow, "", r + "/a/b/x", "x"},
      {"an absolute link inside", {"abs-in", "b"}, LastLink::follow, "", r + "/a/b", "b"},
      {"missing folders on the way",
       {"a", "new", "deeper", "x"},
       LastLink::follow,
       "",
       r + "/a/new/deeper/x",
       "x",
       {"new", "deeper"}},
      {"a file where a folder should be",
       {"file", "x"},
       LastLink::follow,
       "",
       r + "/file",
       "file",
       {},
       ENOTDIR},
      {"a link kept at the end", {"in"}, LastLink::keep, "", r + "/in", "in"},
      {"an absolute link out",
       {"out", "secret"},
       LastLink::follow,
       r + "/out leads outside " + r + ": it is a link to " + outside.string()},
      {"a link out kept at the end",
       {"out"},
       LastLink::keep,
       r + "/out leads outside " + r + ": it is a link to " + outside.string()},
      {"a relative link that climbs out",
       {"a", "..", "climb", "x"},
       LastLink::follow,
       r + "/climb leads outside " + r + ": it is a link to ../outside"},
      {"a .. of the names that climbs out",
       {"a", "..", ".."},
       LastLink::follow,
       r + "/.. leads outside " + r},
      {"a loop of links", {"loop1"}, LastLink::follow, r + "/loop1: too many levels of links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<BeneathPath> walked = walk_beneath(root, c.names, c.last);
    // A refused walk carries only its error text, so the case ends here, before the checks that
    // read the value. The ASSERT lines leave the whole test, not just this case.
    if (!c.error.empty()) {
      ASSERT_FALSE(walked.ok());
      EXPECT_EQ(walked.error(), c.error);
      continue;
    }
    ASSERT_TRUE(walked.ok()) << walked.error();
    EXPECT_EQ(walked->path, c.path);
    EXPECT_EQ(walked->name, c.target);
    EXPECT_THAT(walked->missing, ElementsAreArray(c.missing));
    EXPECT_EQ(walked->blocked, c.blocked);
  }

  // A place the caller refuses ends the walk as well.
  Result<BeneathPath> refused = walk_beneath(root, {"in", "x"}, LastLink::follow,
                                             [&](const fs::path& place) { return place != root / "a/b/x"; });
  // The refused place is spelled with the link resolved (a/b/x, not in/x), so this also shows that
  // the check is handed where the link leads.
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), r + "/a/b/x is not allowed");
}

TEST_F(BeneathTest, AFolderIsMadeAndOpenedBeneathTheRootOrNotAtAll) {
  // "in" is followed before anything is made, so both new folders belong under a/b.
  Result<FolderBeneath> made = make_folder_beneath(root, {"in", "new", "deeper"});
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made->error, 0);
  EXPECT_TRUE(same_file(made->fd.get(), root / "a/b/new/deeper"));
  EXPECT_EQ(made->path, root / "a/b/new/deeper");

  Result<FolderBeneath> existing = make_folder_beneath(root, {"abs-in"});
  ASSERT_TRUE(existing.ok()) << existing.error();
  EXPECT_TRUE(same_file(existing->fd.get(), root / "a"));
  // With no names the folder asked for is the root itself.
  Result<FolderBeneath> itself = make_folder_beneath(root, {});
  ASSERT_TRUE(itself.ok()) << itself.error();
  EXPECT_TRUE(same_file(itself->fd.get(), root));

  Result<FolderBeneath> out = make_folder_beneath(root, {"out", "made"});
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error(),
            root.string() + "/out leads outside " + root.string() + ": it is a link to " + outside.string());
  EXPECT_TRUE(fs::is_empty(outside)) << "nothing made outside";

  // A file in the way is not a refusal: the Result is ok, and the errno inside it tells why there
  // is no descriptor.
  Result<FolderBeneath> blocked = make_folder_beneath(root, {"file", "x"});
  ASSERT_TRUE(blocked.ok()) << blocked.error();
  EXPECT_EQ(blocked->error, ENOTDIR);
  EXPECT_FALSE(blocked->fd);
  // The last name must be a folder too, so a file there gives the same ENOTDIR as a file midway.
  Result<FolderBeneath> is_file = make_folder_beneath(root, {"file"});
  ASSERT_TRUE(is_file.ok()) << is_file.error();
  EXPECT_EQ(is_file->error, ENOTDIR);
}

TEST_F(BeneathTest, AFolderIsFoundBeneathTheRootWithoutMakingAnything) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    std::string error;  // empty: the walk ends at `folder` or at `errno_value`
    fs::path folder = {};
    int errno_value = 0;
  };
  const std::string r = root.string();
  // Rows that end in an errno leave `folder` empty, as there is nothing to compare. Only the link
  // out fills `error`, because only there is the walk itself refused.
  const Case cases[] = {
      {"through a link inside", {"in"}, "", root / "a/b"},
      {"the root itself", {}, "", root},
      {"missing", {"a", "new", "deeper"}, "", {}, ENOENT},
      {"a file", {"file"}, "", {}, ENOTDIR},
      {"below a file", {"file", "x"}, "", {}, ENOTDIR},
      {"a link out", {"out", "x"}, r + "/out leads outside " + r + ": it is a link to " + outside.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<FolderBeneath> found = find_folder_beneath(root, c.names);
    if (!c.error.empty()) {
      ASSERT_FALSE(found.ok());
      EXPECT_EQ(found.error(), c.error);
      continue;
    }
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(found->error, c.errno_value);
    // The descriptor is held exactly when the errno is 0.
    EXPECT_EQ(static_cast<bool>(found->fd), c.errno_value == 0);
    if (found->fd) {
      EXPECT_TRUE(same_file(found->fd.get(), c.folder));
    }
  }
  // "deeper" could only have been made inside "new", so looking for "new" covers both.
  EXPECT_FALSE(fs::exists(root / "a/new")) << "made";
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace fenro
