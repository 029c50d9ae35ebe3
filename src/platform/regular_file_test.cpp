/*
 * Runs the descriptor checks and the bounded read against real files, a folder, a FIFO, /dev/null
 * and pipes. Scratch directories hold what the tests create, and ScopedFd closes the descriptors
 * even when an assertion leaves a test early. The read test looks at what stays unread as well as
 * at the result, since that shows how far the reader went.
 */
#include "src/platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <ios>
#include <string>
#include <string_view>

#include "src/platform/scoped_fd.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

TEST(RegularFileTest, OnlyARegularFilePassesAndLosesItsNonBlockingFlag) {
  testing::ScratchDir dir;
  testing::write_text(dir.path() / "file", "x");
  std::filesystem::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0666), 0);
  struct Case {
    std::filesystem::path path;
    RegularCheck expected;
    std::string text;
  };
  // One case for each outcome: a pass, a folder reported through errno, and two foreign types
  // reported through `other`.
  const Case cases[] = {
      {dir.path() / "file", {}, ""},
      {dir.path() / "folder", {EISDIR, 0}, "Is a directory (os error 21)"},
      {dir.path() / "fifo", {0, S_IFIFO}, "not a regular file but a FIFO"},
      {"/dev/null", {0, S_IFCHR}, "not a regular file but a character device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    // Non-blocking: the FIFO has no writer, and its open must not wait for one.
    ScopedFd fd = open_fd(c.path, O_RDONLY | O_NONBLOCK);
    ASSERT_TRUE(fd);
    const RegularCheck check = check_regular(fd.get());
    EXPECT_EQ(check.error, c.expected.error);
    EXPECT_EQ(check.other, c.expected.other);
    EXPECT_EQ(check.ok(), c.expected.ok());
    // A passed check has no reason to give, so the text of the first case is never compared; what
    // counts there is that reads block again.
    if (check.ok()) {
      EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
    } else {
      EXPECT_EQ(regular_check_text(check), c.text);
    }
  }
}

TEST(RegularFileTest, KindsAreNamedForMessages) {
  struct Case {
    mode_t mode;
    std::string_view name;
  };
  // Permission bits such as 0644 are mixed into some modes to show that only the type bits decide.
  // A mode of 0 matches no type and reaches the default.
  const Case cases[] = {
      {S_IFREG | 0644, "a regular file"},  {S_IFDIR | 0755, "a folder"},     {S_IFIFO, "a FIFO"},
      {S_IFCHR, "a character device"},     {S_IFBLK, "a block device"},      {S_IFSOCK, "a socket"},
      {S_IFLNK | 0777, "a symbolic link"}, {0, "a file of an unknown kind"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_kind(c.mode), c.name) << std::oct << c.mode;
}

TEST(RegularFileTest, ReadsWithinTheLimitAndRefusesOneByteMore) {
  testing::ScratchDir dir;
  constexpr std::uint64_t kLimit = 100;
  const std::string exact(kLimit, 'a');
  testing::write_text(dir.path() / "exact", exact);
  testing::write_text(dir.path() / "more", exact + "b");

  ScopedFd exact_fd = open_fd(dir.path() / "exact", O_RDONLY);
  Result<std::string> read = read_fd_within(exact_fd.get(), kLimit);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, exact);
  // A regular file is refused by its size, before anything is read.
  ScopedFd more_fd = open_fd(dir.path() / "more", O_RDONLY);
  EXPECT_EQ(read_fd_within(more_fd.get(), kLimit).error(), "larger than 100 bytes");
  // An offset still at 0 proves that no read took place.
  EXPECT_EQ(::lseek(more_fd.get(), 0, SEEK_CUR), 0);

  // A pipe has no size: it is read up to one byte past the limit, never further.
  for (const std::string& sent : {exact, exact + "b" + std::string(1000, 'c')}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ScopedFd out(ends[0]);
    ScopedFd in(ends[1]);
    // Nobody reads yet, so the pipe must hold the whole text, at most 100 + 1 + 1000 = 1101 bytes;
    // a larger text could block the test here.
    ASSERT_EQ(::write(in.get(), sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    // With the write end closed, the reader meets the end of the data after 100 bytes. Left open,
    // it would wait for ever for the hundred-and-first.
    in.reset();
    Result<std::string> piped = read_fd_within(out.get(), kLimit);
    if (sent.size() == kLimit) {
      ASSERT_TRUE(piped.ok()) << piped.error();
      EXPECT_EQ(*piped, exact);
    } else {
      EXPECT_EQ(piped.error(), "larger than 100 bytes");
      char left[2048];
      // Of 1101 bytes the reader took 101, so exactly 1000 remain. The buffer is larger than that,
      // so any surplus would show in the count.
      EXPECT_EQ(::read(out.get(), left, sizeof left), static_cast<ssize_t>(sent.size() - kLimit - 1));
    }
  }
}

}  // namespace
}  // namespace fenro
