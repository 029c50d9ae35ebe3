#include "src/platform/atomic_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fenro {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "fenro-atomic-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) out.push_back(entry.path().filename().string());
    return out;
  }

  fs::path dir_;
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

}  // namespace
}  // namespace fenro
