#include "src/platform/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/platform/atomic_file.h"
#include "src/platform/process.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::write_text;

// While alive, the calling thread is held to the files' modes as any user is, root too (who could
// otherwise write every file): a file the user cannot write exists for it then.
class HeldToFileModes {
 public:
  HeldToFileModes() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct held[2] = {saved_[0], saved_[1]};
    held[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    lowered_ = ::syscall(SYS_capset, &header_, held) == 0;
  }
  ~HeldToFileModes() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  HeldToFileModes(const HeldToFileModes&) = delete;
  HeldToFileModes& operator=(const HeldToFileModes&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

// The id of a process that has ended (and been reaped).
int ended_process_id() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno); }

void make_socket(const fs::path& path) {
  const ScopedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

// folder_lock_holder, or a failure (and -1) when it has not answered within seconds: one that
// waits on a FIFO would wait for ever, so the reading is left behind then.
int holder_without_waiting(const fs::path& folder) {
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> reading = answer->get_future();
  std::thread([answer, folder] { answer->set_value(folder_lock_holder(folder)); }).detach();
  if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "reading the holder waits";
    return -1;
  }
  return reading.get();
}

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

// A launcher that locks the lock file alone (one whose file system cannot lock a folder) still
// keeps the folder from a launcher that can.
TEST(FolderLock, AHolderOfTheLockFileAloneKeepsTheFolder) {
  testing::ScratchDir dir;
  const ScopedFd held = open_fd(dir.path() / std::string(kFolderLockName), O_RDWR | O_CREAT, 0644);
  ASSERT_TRUE(held);
  ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
  auto taken = lock_folder(dir.path());
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_FALSE(taken->has_value());
}

// Whatever a start finds under the lock file's name, it holds the folder alone, and the one that
// holds it makes the name a lock file of its own, neither following a link nor emptying a folder.
TEST(FolderLock, WhateverIsUnderTheLockFileNameTheFolderHasOneHolder) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& lock, const fs::path& outside)> plant;
    bool replaced;  // by a lock file of the holder
  };
  const int ended = ended_process_id();
  const std::vector<Case> cases = {
      {"a FIFO", [](const fs::path& lock, const fs::path&) { make_fifo(lock); }, true},
      {"a socket", [](const fs::path& lock, const fs::path&) { make_socket(lock); }, true},
      {"an empty folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }, true},
      {"a folder with a file in it",
       [](const fs::path& lock, const fs::path&) { write_text(lock / "note.txt", "kept\n"); }, false},
      {"a link to a file outside the folder",
       [](const fs::path& lock, const fs::path& outside) {
         if (!fs::exists(outside / "target")) write_text(outside / "target", "outside\n");
         fs::create_symlink(outside / "target", lock);
       },
       true},
      {"a link to nothing",
       [](const fs::path& lock, const fs::path& outside) { fs::create_symlink(outside / "missing", lock); },
       true},
      {"a file the user cannot write, left by a start that has ended",
       [ended](const fs::path& lock, const fs::path&) {
         write_text(lock, std::to_string(ended) + "\n");
         fs::permissions(lock, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         const ScopedFd writable = open_fd(lock, O_RDWR);
         ASSERT_FALSE(writable);
         ASSERT_EQ(errno, EACCES);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    const fs::path folder = dir.path() / "data";
    const fs::path outside = dir.path() / "outside";
    const fs::path lock = folder / std::string(kFolderLockName);
    fs::create_directories(folder);
    fs::create_directories(outside);
    HeldToFileModes as_any_user;
    c.plant(lock, outside);

    auto first = lock_folder(folder);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->has_value());
    if (c.replaced) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
      EXPECT_EQ(holder_without_waiting(folder), ::getpid());
    } else {
      EXPECT_EQ(read_text(lock / "note.txt"), "kept\n");
      EXPECT_EQ(holder_without_waiting(folder), 0);
    }

    // The same kind of thing put there while it is held keeps nobody waiting and lets no one in.
    if (c.replaced) {
      fs::remove(lock);
      c.plant(lock, outside);
    }
    auto second = lock_folder(folder);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_FALSE(second->has_value());
    EXPECT_EQ(holder_without_waiting(folder), 0);

    first->reset();
    auto after = lock_folder(folder);
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_TRUE(after->has_value());

    // Nothing outside the folder was made, changed or locked through a link.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside)) names.push_back(entry.path().filename());
    if (fs::exists(outside / "target")) {
      EXPECT_EQ(names, std::vector<std::string>{"target"});
      EXPECT_EQ(read_text(outside / "target"), "outside\n");
      const ScopedFd target = open_fd(outside / "target", O_RDONLY);
      EXPECT_EQ(::flock(target.get(), LOCK_EX | LOCK_NB), 0);
    } else {
      EXPECT_EQ(names, std::vector<std::string>{});
    }
  }
}

TEST(FolderLock, TheHolderIsOnlyAProcessIdReadWithoutWaiting) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& lock)> plant;
    bool this_process;  // else no holder
  };
  const std::string pid = std::to_string(::getpid());
  const int ended = ended_process_id();
  const std::vector<Case> cases = {
      {"this process's id and a line end", [&](const fs::path& lock) { write_text(lock, pid + "\n"); }, true},
      {"this process's id alone", [&](const fs::path& lock) { write_text(lock, pid); }, true},
      {"no file", [](const fs::path&) {}, false},
      {"an empty file", [](const fs::path& lock) { write_text(lock, ""); }, false},
      {"words", [](const fs::path& lock) { write_text(lock, "holder\n"); }, false},
      {"an id with more after it", [&](const fs::path& lock) { write_text(lock, pid + " x\n"); }, false},
      {"an id with a second line", [&](const fs::path& lock) { write_text(lock, pid + "\n1\n"); }, false},
      {"a negative number", [](const fs::path& lock) { write_text(lock, "-5\n"); }, false},
      {"a number too big for an id", [](const fs::path& lock) { write_text(lock, "99999999999999999999\n"); },
       false},
      {"an id followed by a gigabyte",
       [&](const fs::path& lock) {
         write_text(lock, pid + "\n");
         fs::resize_file(lock, std::uintmax_t{1} << 30);
       },
       false},
      {"the id of a process that has ended",
       [ended](const fs::path& lock) { write_text(lock, std::to_string(ended) + "\n"); }, false},
      {"a link to a file with this process's id",
       [&](const fs::path& lock) {
         write_text(lock.parent_path() / "elsewhere", pid + "\n");
         fs::create_symlink(lock.parent_path() / "elsewhere", lock);
       },
       false},
      {"a folder", [](const fs::path& lock) { fs::create_directory(lock); }, false},
      {"a FIFO", [](const fs::path& lock) { make_fifo(lock); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScratchDir dir;
    c.plant(dir.path() / std::string(kFolderLockName));
    EXPECT_EQ(holder_without_waiting(dir.path()), c.this_process ? ::getpid() : 0);
  }
}

}  // namespace
}  // namespace fenro
