#include "src/platform/atomic_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/utf8.h"
#include "src/platform/scoped_fd.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> names() const { return names_in(dir_); }
  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    return out;
  }
  // Opens `folder`, then moves it to `moved` and puts a link to `elsewhere` in its place, as a
  // program racing the writer would.
  static ScopedFd open_then_replace_by_link(const fs::path& folder, const fs::path& moved,
                                            const fs::path& elsewhere) {
    ScopedFd open_folder = open_fd(folder, O_PATH | O_DIRECTORY);
    EXPECT_TRUE(open_folder);
    fs::rename(folder, moved);
    fs::create_directory_symlink(elsewhere, folder);
    return open_folder;
  }

  testing::ScratchDir scratch_{"fenro-atomic"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(AtomicFileTest, WritesReplacesAndReadsBack) {
  const fs::path file = dir_ / "profiles.json";
  ASSERT_TRUE(write_file_atomic(file, "first version"));
  auto read = read_file(file);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "first version");

  ASSERT_TRUE(write_file_atomic(file, "second"));
  EXPECT_EQ(*read_file(file), "second");

  ASSERT_TRUE(write_file_atomic(file, ""));
  EXPECT_EQ(*read_file(file), "");

  std::string binary(300000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(write_file_atomic(file, binary));
  EXPECT_EQ(*read_file(file), binary);

  EXPECT_THAT(names(), ::testing::ElementsAre("profiles.json"));  // no temporaries left
}

TEST_F(AtomicFileTest, RelativePathWritesInTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  Status written = write_file_atomic("plain.json", "{}");
  fs::current_path(before);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*read_file(dir_ / "plain.json"), "{}");
}

TEST_F(AtomicFileTest, FailuresNameTheOsErrorAndLeaveNoTemporary) {
  ASSERT_TRUE(write_file_atomic(dir_ / "regular", "x"));
  fs::create_directory(dir_ / "a-folder");

  struct Case {
    fs::path target;
    const char* error;
  };
  const Case cases[] = {
      {dir_ / "regular" / "settings.json", "Not a directory (os error 20)"},
      {dir_ / "missing" / "settings.json", "No such file or directory (os error 2)"},
      {dir_ / "a-folder", "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.string());
    Status s = write_file_atomic(c.target, "content");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), c.error);
  }
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("regular", "a-folder"));
  EXPECT_TRUE(fs::is_empty(dir_ / "a-folder"));
  EXPECT_EQ(*read_file(dir_ / "regular"), "x");
}

TEST_F(AtomicFileTest, ReadErrorsNameTheOsError) {
  auto missing = read_file(dir_ / "nope.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  auto folder = read_file(dir_);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");
}

// Limits the size of files this process may write, the way a full disk or quota would cut a write short.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);  // turn the signal into an EFBIG error from write()
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

TEST_F(AtomicFileTest, FailedWriteKeepsTheEarlierFile) {
  const fs::path file = dir_ / "accounts.json";
  ASSERT_TRUE(write_file_atomic(file, "earlier content"));
  Status s;
  {
    FileSizeLimit limit(4096);
    s = write_file_atomic(file, std::string(100000, 'n'));
  }
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "File too large (os error 27)");
  EXPECT_EQ(*read_file(file), "earlier content");
  EXPECT_THAT(names(), ::testing::ElementsAre("accounts.json"));
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfTheReplacedFile) {
  const fs::path file = dir_ / "private.json";
  ASSERT_TRUE(write_file_atomic(file, "a"));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_file_atomic(file, "b"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(*read_file(file), "b");
}

TEST_F(AtomicFileTest, KilledWriterNeverLeavesATornFile) {
  const fs::path file = dir_ / "state.json";
  // Large enough that a kill often lands in the middle of writing one version.
  const std::string a(512 * 1024, 'a');
  const std::string b(512 * 1024 + 17, 'b');
  ASSERT_TRUE(write_file_atomic(file, a));

  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  for (int round = 0; round < 50; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0;; ++i) {
        if (!write_file_atomic(file, (i % 2 == 0) ? b : a)) _exit(3);
      }
    }
    usleep(static_cast<useconds_t>(delay_us(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own, status " << status;

    auto content = read_file(file);
    ASSERT_TRUE(content.ok()) << content.error();
    ASSERT_TRUE(*content == a || *content == b)
        << "torn file of " << content->size() << " bytes in round " << round;
  }
  // Whatever temporaries the kills left are recognised as such.
  remove_leftover_temporaries(file);
  EXPECT_THAT(names(), ::testing::ElementsAre("state.json"));
}

// One way of putting a file in place that must fail: from, to, and the error text.
struct PlaceFailure {
  fs::path source;
  fs::path target;
  const char* error;
};

void expect_failures(const std::function<Status(const fs::path&, const fs::path&)>& place,
                     const std::vector<PlaceFailure>& cases) {
  for (const PlaceFailure& c : cases) {
    SCOPED_TRACE(c.source.string() + " -> " + c.target.string());
    Status s = place(c.source, c.target);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), c.error);
  }
}

ino_t inode(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

TEST_F(AtomicFileTest, LinkMakesTheTargetTheVerySameFile) {
  const fs::path object = dir_ / "object";
  ASSERT_TRUE(write_file_atomic(object, "object bytes"));
  ASSERT_TRUE(write_file_atomic(dir_ / "taken", "older file"));

  for (const char* name : {"fresh", "taken", "fresh"}) {  // new, over another file, over itself
    SCOPED_TRACE(name);
    Status linked = link_file_atomic(object, dir_ / name);
    ASSERT_TRUE(linked) << linked.error();
    EXPECT_EQ(inode(dir_ / name), inode(object));
    EXPECT_EQ(*read_file(dir_ / name), "object bytes");
  }
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("object", "fresh", "taken"));  // no temporaries

  fs::create_directory(dir_ / "a-folder");
  expect_failures(link_file_atomic,
                  {
                      {dir_ / "missing", dir_ / "taken", "No such file or directory (os error 2)"},
                      {object, dir_ / "a-folder", "Is a directory (os error 21)"},
                      {object, dir_ / "missing" / "name", "No such file or directory (os error 2)"},
                  });
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("object", "fresh", "taken", "a-folder"));
  EXPECT_TRUE(fs::is_empty(dir_ / "a-folder"));
  EXPECT_EQ(*read_file(object), "object bytes");
}

TEST_F(AtomicFileTest, CopyWritesTheWholeFileOrLeavesTheTarget) {
  std::string binary(300000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 13);
  const fs::path source = dir_ / "source";
  ASSERT_TRUE(write_file_atomic(source, binary));
  ASSERT_TRUE(write_file_atomic(dir_ / "taken", "older file"));

  for (Durability durability : {Durability::synced, Durability::deferred}) {
    for (const char* name : {"fresh", "taken"}) {
      SCOPED_TRACE(name);
      Status copied = copy_file_atomic(source, dir_ / name, durability);
      ASSERT_TRUE(copied) << copied.error();
      EXPECT_EQ(*read_file(dir_ / name), binary);
      EXPECT_NE(inode(dir_ / name), inode(source));
    }
  }
  ASSERT_TRUE(write_file_atomic(dir_ / "taken", "older file"));
  fs::create_directory(dir_ / "a-folder");
  expect_failures([](const fs::path& from,
                     const fs::path& to) { return copy_file_atomic(from, to, Durability::deferred); },
                  {
                      {dir_ / "missing", dir_ / "taken", "No such file or directory (os error 2)"},
                      {dir_ / "a-folder", dir_ / "taken", "Is a directory (os error 21)"},
                      {source, dir_ / "a-folder", "Is a directory (os error 21)"},
                  });
  EXPECT_EQ(*read_file(dir_ / "taken"), "older file");
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre("source", "fresh", "taken", "a-folder"));
  EXPECT_TRUE(fs::is_empty(dir_ / "a-folder"));
}

// The forms that take an open folder write into that folder, wherever its path leads by now: a
// link that took the folder's name meanwhile (to a folder elsewhere) is not where they land.
TEST_F(AtomicFileTest, TheFolderFormsLandInTheOpenFolderEvenWhenALinkTookItsName) {
  const fs::path object = dir_ / "object";
  ASSERT_TRUE(write_file_atomic(object, "object bytes"));
  struct Case {
    const char* name;
    std::function<Status(int dir, const std::string& name)> place;
    bool same_file;  // a link to the object rather than a copy
  };
  const Case cases[] = {
      {"link", [&](int dir, const std::string& name) { return link_file_atomic_at(object, dir, name); },
       true},
      {"copy",
       [&](int dir, const std::string& name) {
         return copy_file_atomic_at(object, dir, name, Durability::synced);
       },
       false},
      {"write",
       [](int dir, const std::string& name) { return write_file_atomic_at(dir, name, "object bytes"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / c.name;
    const fs::path moved = dir_ / (std::string(c.name) + "-moved");
    const fs::path elsewhere = dir_ / (std::string(c.name) + "-elsewhere");
    fs::create_directories(folder / "a-folder");
    fs::create_directories(elsewhere);
    ASSERT_TRUE(write_file_atomic(elsewhere / "taken", "the file elsewhere", 0600));
    ASSERT_TRUE(write_file_atomic(folder / "taken", "older file"));
    // A link at the name itself, to the file elsewhere: replaced, and its permission bits not taken.
    fs::create_symlink(elsewhere / "taken", folder / "linked");
    const ScopedFd open_folder = open_then_replace_by_link(folder, moved, elsewhere);

    for (const char* name : {"fresh", "taken", "linked"}) {
      Status placed = c.place(open_folder.get(), name);
      ASSERT_TRUE(placed) << name << ": " << placed.error();
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(moved / name))) << name;
      EXPECT_EQ(*read_file(moved / name), "object bytes") << name;
      EXPECT_EQ(inode(moved / name) == inode(object), c.same_file) << name;
    }
    if (!c.same_file) {
      EXPECT_NE(fs::status(moved / "linked").permissions(), fs::status(elsewhere / "taken").permissions());
    }
    Status blocked = c.place(open_folder.get(), "a-folder");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Is a directory (os error 21)");
    EXPECT_THAT(names_in(moved),
                ::testing::UnorderedElementsAre("fresh", "taken", "linked", "a-folder"));  // no temporaries
    EXPECT_THAT(names_in(elsewhere), ::testing::ElementsAre("taken"));
    EXPECT_EQ(*read_file(elsewhere / "taken"), "the file elsewhere");
  }
  EXPECT_EQ(link_file_atomic_at(dir_ / "missing", AT_FDCWD, (dir_ / "x").string()).error(),
            "No such file or directory (os error 2)");
}

TEST_F(AtomicFileTest, LeftoverTemporariesOfOneFileAreSwept) {
  const fs::path file = dir_ / "profiles.json";
  ASSERT_TRUE(write_file_atomic(file, "[]"));
  // What killed writers leave, beside things that only look alike.
  for (const char* name :
       {".profiles.json.tmp-1a2b3c4d", ".profiles.json.tmp-ffffffff", ".profiles.json.tmp-",
        ".profiles.json.tmp-123", ".settings.json.tmp-1a2b3c4d", "profiles.json.tmp-1a2b3c4d"}) {
    ASSERT_TRUE(write_file_atomic(dir_ / name, "partial"));
  }
  fs::create_directory(dir_ / ".profiles.json.tmp-0000000d");

  std::vector<std::string> removed = remove_leftover_temporaries(file);
  EXPECT_THAT(removed,
              ::testing::UnorderedElementsAre(".profiles.json.tmp-1a2b3c4d", ".profiles.json.tmp-ffffffff"));
  EXPECT_THAT(names(),
              ::testing::UnorderedElementsAre("profiles.json", ".profiles.json.tmp-",
                                              ".profiles.json.tmp-123", ".settings.json.tmp-1a2b3c4d",
                                              "profiles.json.tmp-1a2b3c4d", ".profiles.json.tmp-0000000d"));
  EXPECT_EQ(*read_file(file), "[]");
  EXPECT_TRUE(remove_leftover_temporaries(file).empty());
  EXPECT_TRUE(remove_leftover_temporaries(dir_ / "missing" / "profiles.json").empty());
}

// The sweep of an open folder lists and removes in that folder, wherever its path leads by now.
TEST_F(AtomicFileTest, TheFolderSweepTakesTheLeftoversOfTheOpenFolderOnly) {
  const fs::path folder = dir_ / "libraries";
  const fs::path moved = dir_ / "moved";
  const fs::path elsewhere = dir_ / "elsewhere";
  for (const fs::path& place : {folder, elsewhere}) {
    fs::create_directories(place);
    ASSERT_TRUE(write_file_atomic(place / "lib.jar", "jar"));
    ASSERT_TRUE(write_file_atomic(place / ".lib.jar.tmp-1a2b3c4d", "partial"));
  }
  fs::create_symlink(elsewhere / ".lib.jar.tmp-1a2b3c4d", folder / ".lib.jar.tmp-0000aaaa");
  const ScopedFd open_folder = open_then_replace_by_link(folder, moved, elsewhere);

  EXPECT_THAT(remove_leftover_temporaries_at(open_folder.get(), "lib.jar"),
              ::testing::ElementsAre(".lib.jar.tmp-1a2b3c4d"));
  // A link of a temporary's name is no temporary: it stays, and what it leads to too.
  EXPECT_THAT(names_in(moved), ::testing::UnorderedElementsAre("lib.jar", ".lib.jar.tmp-0000aaaa"));
  EXPECT_EQ(*read_file(elsewhere / ".lib.jar.tmp-1a2b3c4d"), "partial");
  EXPECT_TRUE(remove_leftover_temporaries_at(open_folder.get(), "lib.jar").empty());
}

// A sweep runs while other writers may be at work on the same file (a second launch fetching the
// same library, another process): it takes only what a dead writer left.
TEST_F(AtomicFileTest, ASweepPassesOverTemporariesThatAreStillBeingWritten) {
  const fs::path target = dir_ / "lwjgl-3.2.2.jar";
  // A writer of this process, at work.
  auto writer = AtomicFileWriter::create(target);
  ASSERT_TRUE(writer.ok()) << writer.error();
  ASSERT_TRUE(writer->write("first half"));

  // A writer of another process, at work until told to die.
  int ready[2], hold[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(hold), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto other = AtomicFileWriter::create(target);
    if (!other || !other->write("other half")) _exit(3);
    const std::string name = other->temporary().filename().string();
    (void)!::write(ready[1], name.data(), name.size());
    char never;
    (void)!::read(hold[0], &never, 1);  // until the parent kills it
    _exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  char buffer[512];
  const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
  ::close(ready[0]);
  ASSERT_GT(got, 0);
  const std::string others(buffer, static_cast<std::size_t>(got));

  EXPECT_THAT(remove_leftover_temporaries(target), ::testing::IsEmpty());
  EXPECT_THAT(names(), ::testing::UnorderedElementsAre(writer->temporary().filename().string(), others));

  // Killed, the other writer leaves a temporary that is no one's: the next sweep takes it.
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ::close(hold[1]);
  EXPECT_THAT(remove_leftover_temporaries(target), ::testing::ElementsAre(others));
  // The writer at work was left alone and still puts its file in place.
  ASSERT_TRUE(writer->write(", second half"));
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(*read_file(target), "first half, second half");
  EXPECT_THAT(names(), ::testing::ElementsAre("lwjgl-3.2.2.jar"));
}

TEST_F(AtomicFileTest, TemporaryNamesAreKnownWhateverTheirTarget) {
  // Every name the writer really gives, a long target's cut name among them.
  for (const std::string& target : {std::string("a"), std::string("pack.mrpack"), std::string(250, 'x')}) {
    auto writer = AtomicFileWriter::create(dir_ / target);
    ASSERT_TRUE(writer.ok()) << writer.error();
    EXPECT_TRUE(is_temporary_name(writer->temporary().filename().string())) << writer->temporary();
  }
  const std::pair<const char*, bool> cases[] = {
      {".pack.mrpack.tmp-0a1b2c3d", true},
      {".a.tmp-ffffffff", true},
      {".x.tmp-0A1B2C3D", false},
      {"pack.mrpack.tmp-0a1b2c3d", false},
      {".pack.mrpack.tmp-0a1b2c3", false},
      {".pack.mrpack.tmp-0a1b2c3d4", false},
      {".pack.mrpack.tmp-0a1b2c3g", false},
      {".tmp-0a1b2c3d", false},
      {".pack.mrpack.tmp0a1b2c3d", false},
      {"options.txt", false},
      {"", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_temporary_name(name), expected) << name;
}

TEST_F(AtomicFileTest, SyncPathsFlushesFilesAndFoldersAndNamesAFailure) {
  std::vector<fs::path> paths = {dir_};
  for (int i = 0; i < 200; ++i) {
    const fs::path folder = dir_ / ("f" + std::to_string(i % 7));
    fs::create_directories(folder);
    const fs::path file = folder / ("file" + std::to_string(i));
    ASSERT_TRUE(write_file_atomic(file, std::to_string(i)));
    paths.push_back(file);
    paths.push_back(folder);
  }
  EXPECT_TRUE(sync_paths(paths));
  EXPECT_TRUE(sync_paths({}));

  // One path gone among many: the import fails rather than publish what may not be on the disk.
  paths.insert(paths.begin() + 150, dir_ / "f1" / "gone");
  Status flushed = sync_paths(paths);
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error(), "No such file or directory (os error 2)");
}

// The writer a download, an export or an import streams into: nothing reaches the target before
// commit, and every failure leaves the target as it was and no temporary behind.
TEST_F(AtomicFileTest, StreamedWriterShowsNothingBeforeCommit) {
  for (Durability durability : {Durability::synced, Durability::deferred}) {
    SCOPED_TRACE(durability == Durability::synced ? "synced" : "deferred");
    const fs::path file = dir_ / "client.jar";
    ASSERT_TRUE(write_file_atomic(file, "old"));
    auto writer = AtomicFileWriter::create(file);
    ASSERT_TRUE(writer.ok()) << writer.error();
    EXPECT_EQ(writer->temporary().parent_path(), dir_);
    EXPECT_THAT(writer->temporary().filename().string(),
                ::testing::MatchesRegex("\\.client\\.jar\\.tmp-.{8}"));
    ASSERT_TRUE(writer->write("new "));
    ASSERT_EQ(write_all_fd(writer->fd(), "bytes"), 0);
    EXPECT_EQ(*read_file(file), "old");
    ASSERT_TRUE(writer->commit(durability));
    EXPECT_EQ(*read_file(file), "new bytes");
    EXPECT_TRUE(writer->commit(durability));  // a second commit changes nothing
    EXPECT_THAT(names(), ::testing::ElementsAre("client.jar"));
    fs::remove(file);
  }
}

TEST_F(AtomicFileTest, EveryFailureOfTheWriterKeepsTheTargetAndRemovesTheTemporary) {
  const fs::path folder_target = dir_ / "a-folder";
  struct Case {
    const char* name;
    fs::path target;
    // What a writer does before it fails or is dropped; gives the failure's text ("" when dropped).
    std::function<std::string(AtomicFileWriter&)> act;
    const char* create_error;  // when create() itself fails
    const char* error;
  };
  auto commit = [](AtomicFileWriter& w) {
    Status s = w.write("content");
    if (s) s = w.commit();
    return s ? std::string("committed") : s.error();
  };
  const Case cases[] = {
      {"target folder missing", dir_ / "missing" / "a.json", nullptr,
       "No such file or directory (os error 2)", ""},
      {"target is a folder", folder_target, commit, nullptr, "Is a directory (os error 21)"},
      {"write fails (disk full)", dir_ / "kept.json",
       [](AtomicFileWriter& w) {
         FileSizeLimit limit(4096);
         Status s = w.write(std::string(100000, 'n'));
         return s ? std::string("written") : s.error();
       },
       nullptr, "File too large (os error 27)"},
      {"dropped before commit (a SHA-1 mismatch, a stopped download)", dir_ / "kept.json",
       [](AtomicFileWriter& w) {
         (void)w.write("half a file");
         return std::string();
       },
       nullptr, ""},
      {"temporary gone before commit", dir_ / "kept.json",
       [](AtomicFileWriter& w) {
         fs::remove(w.temporary());
         Status s = w.commit();
         return s ? std::string("committed") : s.error();
       },
       nullptr, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(folder_target / "inside");
    ASSERT_TRUE(write_file_atomic(dir_ / "kept.json", "earlier content"));
    {
      auto writer = AtomicFileWriter::create(c.target);
      if (c.create_error != nullptr) {
        ASSERT_FALSE(writer.ok());
        EXPECT_EQ(writer.error(), c.create_error);
      } else {
        ASSERT_TRUE(writer.ok()) << writer.error();
        EXPECT_EQ(c.act(*writer), c.error);
      }
    }
    EXPECT_EQ(*read_file(dir_ / "kept.json"), "earlier content");
    EXPECT_THAT(names(), ::testing::UnorderedElementsAre("kept.json", "a-folder"));
    EXPECT_TRUE(fs::exists(folder_target / "inside"));
  }
}

// A child that dies between creating its temporary and committing it leaves exactly the file the
// start-up sweep looks for, whatever the target's name: long names are cut to fit, and never in
// the middle of a UTF-8 character.
TEST_F(AtomicFileTest, WhatAKilledWriterLeavesIsWhatTheSweepRemoves) {
  const std::string long_utf8 = std::string(240, 'a') + "\xc3\xa9" + std::string(12, 'b');  // é at byte 240
  const std::vector<std::string> targets = {"profiles.json", "fenroclient-mod.jar", std::string(241, 'm'),
                                            std::string(255, 'x'), long_utf8};
  for (const std::string& name : targets) {
    SCOPED_TRACE(name.size());
    const fs::path target = dir_ / name;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      auto writer = AtomicFileWriter::create(target);
      if (!writer || !writer->write("half")) _exit(3);
      const std::string left = writer->temporary().filename().string();
      (void)!::write(pipe_fds[1], left.data(), left.size());
      _exit(0);  // no destructor runs: the temporary stays, as after a kill
    }
    ::close(pipe_fds[1]);
    char buffer[512];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_GT(got, 0);
    const std::string left(buffer, static_cast<std::size_t>(got));
    EXPECT_LE(left.size(), 255u);
    EXPECT_TRUE(is_valid_utf8(left));
    EXPECT_THAT(remove_leftover_temporaries(target), ::testing::ElementsAre(left));
    EXPECT_TRUE(fs::is_empty(dir_));
    // And the writer works for such a name.
    ASSERT_TRUE(write_file_atomic(target, "whole"));
    EXPECT_EQ(*read_file(target), "whole");
    fs::remove(target);
  }
}

TEST(ScopedFdTest, ClosesItsOneDescriptorExactlyOnce) {
  auto is_open = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
  auto open_null = [] { return open_fd("/dev/null", O_RDONLY); };

  ScopedFd first = open_null();
  ASSERT_TRUE(first);
  const int raw = first.get();
  EXPECT_TRUE(::fcntl(raw, F_GETFD) & FD_CLOEXEC);
  ScopedFd moved = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_EQ(moved.get(), raw);
  EXPECT_TRUE(is_open(raw));
  moved.reset();
  EXPECT_FALSE(is_open(raw));

  ScopedFd owner = open_null();
  const int kept = owner.release();
  EXPECT_FALSE(owner);
  EXPECT_TRUE(is_open(kept));  // released: the caller owns it now
  ::close(kept);

  ScopedFd target = open_null();
  const int replaced = target.get();
  target = open_null();
  EXPECT_NE(target.get(), replaced);
  EXPECT_FALSE(is_open(replaced));
  EXPECT_EQ(target.close_checked(), 0);
  EXPECT_FALSE(target);
  EXPECT_EQ(target.close_checked(), EBADF);

  ScopedFd missing = open_fd("/no/such/file", O_RDONLY);
  EXPECT_FALSE(missing);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace fenro
