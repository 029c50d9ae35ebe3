/*
 * Checks free_space_of against a direct statvfs call on a real scratch folder, once for the folder
 * itself and once for a path three levels below it that does not exist.
 */
#include "src/platform/free_space.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

TEST(FreeSpace, AFolderStillToBeMadeCountsOnTheFileSystemAboveIt) {
  testing::ScratchDir scratch("fenro-free-space");
  struct statvfs info {};
  ASSERT_EQ(::statvfs(scratch.path().c_str(), &info), 0);
  const std::uint64_t expected = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  for (const auto& path : {scratch.path(), scratch.path() / "not" / "made" / "yet"}) {
    auto free = free_space_of(path);
    ASSERT_TRUE(free.ok()) << free.error();
    // Other writers on the machine move the figure a little between the two queries.
    EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(expected), 64.0 * 1024 * 1024) << path;
  }
  // The walk goes up to "no-such-folder-here", which has no parent path, and from there to ".".
  const auto relative = free_space_of("no-such-folder-here/below");
  EXPECT_TRUE(relative.ok()) << "the current folder holds a relative path that is still to be made";
}

}  // namespace
}  // namespace fenro
