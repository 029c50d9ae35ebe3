#include "src/platform/folder_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/platform/atomic_file.h"
#include "src/platform/process.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

TEST(FolderLock, OneHolderAtATimeUntilItLetsGo) {
  testing::ScratchDir dir;
  const auto folder = dir.path() / "new" / ".fenroclient";
  auto first = lock_folder(folder);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ(folder_lock_holder(folder), ::getpid());

  // Another taker, even in this process, finds it held.
  auto second = lock_folder(folder);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second->has_value());

  // The game is started while the lock is held: it does not keep the lock once the launcher lets go.
  ProcessSpec spec;
  spec.argv = {"sleep", "60"};
  auto game = spawn_process(spec);
  ASSERT_TRUE(game.ok()) << game.error();
  first->reset();
  auto after = lock_folder(folder);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_TRUE(after->has_value());
}

TEST(FolderLock, AFolderThatCannotHoldTheFileIsAnError) {
  testing::ScratchDir dir;
  ASSERT_TRUE(write_file_atomic(dir.path() / "file", "x"));
  auto taken = lock_folder(dir.path() / "file" / ".fenroclient");
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error(), "Not a directory (os error 20)");
  EXPECT_EQ(folder_lock_holder(dir.path() / "file" / ".fenroclient"), 0);
}

}  // namespace
}  // namespace fenro
