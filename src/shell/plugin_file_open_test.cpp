#include "src/shell/plugin_file_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <system_error>

#include "src/platform/scoped_fd.h"
#include "tests/testing/shell/plugin_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using testing::PluginTest;

// Far beyond what a refusal takes (it needs no other program): only a call that waits on the file,
// or reads it without end, runs into it.
constexpr std::chrono::seconds kWatchdog{5};

class PageFileTest : public PluginTest {
 protected:
  // The call's answer.  A call that has not answered by the watchdog's time is waiting on the file
  // (a FIFO's open or read) or reading a device without end, and no thread can be stopped there:
  // the test program ends with the call's name, so that the suite fails instead of hanging.
  Result<std::string> answer(std::string_view plugin, std::string_view op, json::Object args) {
    std::future<Result<std::string>> pending =
        std::async(std::launch::async, [&] { return call(plugin, op, std::move(args)); });
    if (pending.wait_for(kWatchdog) == std::future_status::timeout) {
      std::fprintf(stderr, "plugin:%.*s|%.*s did not answer within %lld s: the window would hang\n",
                   static_cast<int>(plugin.size()), plugin.data(), static_cast<int>(op.size()), op.data(),
                   static_cast<long long>(kWatchdog.count()));
      std::fflush(stderr);
      std::error_code ignored;
      fs::remove_all(scratch_.path(), ignored);
      std::_Exit(1);
    }
    return pending.get();
  }

  // The error text of a call that must be refused.
  std::string refused(std::string_view plugin, std::string_view op, json::Object args) {
    Result<std::string> result = answer(plugin, op, std::move(args));
    EXPECT_FALSE(result.ok()) << plugin << "|" << op << " answered " << *result;
    return result ? "<answered: " + *result + ">" : result.error();
  }
};

enum class FileKind { fifo, character_device, socket };

struct FileKindCase {
  FileKind kind;
  const char* name;    // the test's
  const char* reason;  // the page's
};

void PrintTo(const FileKindCase& kind, std::ostream* out) { *out << kind.name; }

class NotRegularFileTest : public PageFileTest, public ::testing::WithParamInterface<FileKindCase> {
 protected:
  // A copy that read a device without end would fill the disk until the watchdog fires: no file of
  // this test grows past 1 MiB, a write beyond fails instead.
  void SetUp() override {
    PageFileTest::SetUp();
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &file_size_), 0);
    rlimit bounded = file_size_;
    bounded.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &bounded), 0);
    ignored_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  void TearDown() override {
    std::signal(SIGXFSZ, ignored_);
    ::setrlimit(RLIMIT_FSIZE, &file_size_);
    PageFileTest::TearDown();
  }

  // Makes a file of the test's kind at `path`; "" or why this machine cannot.
  std::string make(const fs::path& path) {
    switch (GetParam().kind) {
      case FileKind::fifo:
        return ::mkfifo(path.c_str(), 0666) == 0 ? "" : std::strerror(errno);
      case FileKind::character_device:
        // The system's /dev/zero (1, 5): a read of it never ends.
        if (::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0) return "";
        return std::string("mknod needs root (CAP_MKNOD): ") + std::strerror(errno);
      case FileKind::socket: {
        ScopedFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.native().size() >= sizeof address.sun_path) return "the socket's path is too long";
        std::strcpy(address.sun_path, path.c_str());
        if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
          return std::strerror(errno);
        return "";
      }
    }
    return "unknown kind";
  }

 private:
  rlimit file_size_{};
  void (*ignored_)(int) = SIG_DFL;
};

TEST_P(NotRegularFileTest, EveryOperationRefusesItAtOnceAndTheNextCallAnswers) {
  const fs::path special_path = app_data() / "special";
  if (std::string why = make(special_path); !why.empty()) GTEST_SKIP() << "cannot make the file: " << why;
  struct stat made {};
  ASSERT_EQ(::lstat(special_path.c_str(), &made), 0);
  testing::write_text(app_data() / "plain.txt", "plain");
  const std::string special = special_path.string();
  const std::string plain = in_app_data("plain.txt");
  const std::string copy = in_app_data("copy.txt");
  const std::string why = GetParam().reason;

  struct Case {
    const char* plugin;
    const char* op;
    json::Object args;
    std::string error;
  };
  const Case cases[] = {
      {"fs", "read_file", {{"path", special}}, "failed to read file " + special + ": " + why},
      {"fs", "read_text_file", {{"path", special}}, "failed to read file " + special + ": " + why},
      {"fs", "read_text_file_lines", {{"path", special}}, "failed to open file " + special + ": " + why},
      {"fs", "open", {{"path", special}}, "failed to open file " + special + ": " + why},
      {"fs",
       "open",
       {{"path", special}, {"options", json::Object{{"write", true}, {"append", true}}}},
       "failed to open file " + special + ": " + why},
      {"fs", "create", {{"path", special}}, "failed to open file " + special + ": " + why},
      {"fs",
       "write_file",
       {{"path", special}, {"data", json::Array{65}}},
       "failed to open file " + special + ": " + why},
      {"fs",
       "write_text_file",
       {{"path", special}, {"data", "x"}, {"options", json::Object{{"append", true}}}},
       "failed to open file " + special + ": " + why},
      {"fs", "truncate", {{"path", special}}, "failed to truncate " + special + ": " + why},
      {"fs",
       "copy_file",
       {{"fromPath", special}, {"toPath", copy}},
       "failed to copy " + special + " to " + copy + ": " + special + " is " + why},
      {"fs",
       "copy_file",
       {{"fromPath", plain}, {"toPath", special}},
       "failed to copy " + plain + " to " + special + ": " + special + " is " + why},
      {"fs",
       "read_dir",
       {{"path", special}},
       "failed to read directory " + special + ": Not a directory (os error 20)"},
      {"store", "load", {{"path", special}}, "failed to load store " + special + ": " + why},
      {"image", "from_path", {{"path", special}}, "failed to read file " + special + ": " + why},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + "|" + c.op + " " + json::to_compact(json::Value(c.args)));
    EXPECT_EQ(refused(c.plugin, c.op, c.args), c.error);
  }

  // Nothing was made or replaced, and the window's next call is answered.
  EXPECT_FALSE(fs::exists(copy));
  struct stat after {};
  ASSERT_EQ(::lstat(special_path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & S_IFMT, made.st_mode & S_IFMT);
  EXPECT_EQ(after.st_ino, made.st_ino);
  Result<std::string> next = answer("fs", "read_text_file", {{"path", plain}});
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(*next, "\"plain\"");
}

INSTANTIATE_TEST_SUITE_P(
    FileKinds, NotRegularFileTest,
    ::testing::Values(FileKindCase{FileKind::fifo, "fifo", "not a regular file but a FIFO"},
                      FileKindCase{FileKind::character_device, "character_device",
                                   "not a regular file but a character device"},
                      FileKindCase{FileKind::socket, "socket", "not a regular file but a socket"}),
    [](const ::testing::TestParamInfo<FileKindCase>& info) { return info.param.name; });

// A FIFO that another program reads and writes is still refused: the window never waits for it.
TEST_F(PageFileTest, AFifoWithAWriterIsRefusedUnread) {
  const fs::path fifo = app_data() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ScopedFd other_end(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(other_end);
  ASSERT_EQ(::write(other_end.get(), "data", 4), 4);
  EXPECT_EQ(refused("fs", "read_text_file", {{"path", fifo.string()}}),
            "failed to read file " + fifo.string() + ": not a regular file but a FIFO");
  char left[8];
  EXPECT_EQ(::read(other_end.get(), left, sizeof left), 4) << "the refused read took the FIFO's bytes";
}

TEST_F(PageFileTest, FoldersAreRefusedWhereAFileIsAskedFor) {
  fs::create_directories(app_data() / "folder");
  const std::string folder = in_app_data("folder");
  const std::string is_a_folder = ": Is a directory (os error 21)";
  EXPECT_EQ(refused("fs", "read_file", {{"path", folder}}), "failed to read file " + folder + is_a_folder);
  EXPECT_EQ(refused("fs", "open", {{"path", folder}}), "failed to open file " + folder + is_a_folder);
  EXPECT_EQ(refused("fs", "read_text_file_lines", {{"path", folder}}),
            "failed to open file " + folder + is_a_folder);
  EXPECT_EQ(refused("store", "load", {{"path", folder}}), "failed to load store " + folder + is_a_folder);
  EXPECT_EQ(answer("fs", "read_dir", {{"path", folder}}).value(), "[]");
}

// The bound of one read: a file one byte longer is refused, one of exactly the limit reads whole.
TEST_F(PageFileTest, ReadsStopAtTheLimit) {
  const fs::path big_path = app_data() / "big.bin";
  testing::write_text(big_path, "");
  fs::resize_file(big_path, kMaxPageReadBytes + 1);  // sparse: no disk taken
  const std::string big = big_path.string();
  const std::string larger = "larger than 16777216 bytes";

  struct Case {
    const char* plugin;
    const char* op;
    std::string error;
  };
  const Case cases[] = {
      {"fs", "read_file", "failed to read file " + big + ": " + larger},
      {"fs", "read_text_file", "failed to read file " + big + ": " + larger},
      {"store", "load", "failed to load store " + big + ": " + larger},
      {"image", "from_path", "failed to read file " + big + ": " + larger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + "|" + c.op);
    EXPECT_EQ(refused(c.plugin, c.op, {{"path", big}}), c.error);
  }
  // One line without an end: the reader stops at the limit too.
  Result<std::string> lines = answer("fs", "read_text_file_lines", {{"path", big}});
  ASSERT_TRUE(lines.ok()) << lines.error();
  EXPECT_EQ(refused("fs", "read_text_file_lines_next", {{"rid", *json::parse(*lines)}}),
            "failed to read file " + big + ": a line is longer than 16777216 bytes");

  // A file of exactly the limit, and a line that long, are read whole.
  const fs::path full_path = app_data() / "full.txt";
  testing::write_text(full_path, std::string(kMaxPageReadBytes, 'a'));
  const std::string full = full_path.string();
  Result<std::string> text = answer("fs", "read_text_file", {{"path", full}});
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text->size(), kMaxPageReadBytes + 2);  // the JSON text's quotes
  Result<std::string> reader = answer("fs", "read_text_file_lines", {{"path", full}});
  ASSERT_TRUE(reader.ok()) << reader.error();
  Result<std::string> line = answer("fs", "read_text_file_lines_next", {{"rid", *json::parse(*reader)}});
  ASSERT_TRUE(line.ok()) << line.error();
  EXPECT_EQ(line->size(), kMaxPageReadBytes + std::string(R"({"done":false,"line":""})").size());

  // An open file's read asks for at most the limit.
  Result<std::string> opened = answer("fs", "open", {{"path", full}});
  ASSERT_TRUE(opened.ok()) << opened.error();
  const json::Value rid = *json::parse(*opened);
  EXPECT_EQ(refused("fs", "read", {{"rid", rid}, {"len", kMaxPageReadBytes + 1}}),
            "invalid args `len` for command `plugin:fs|read`: at most 16777216 bytes at once");
  EXPECT_EQ(answer("fs", "read", {{"rid", rid}, {"len", 3}}).value(), "[97,97,97]");
}

}  // namespace
}  // namespace fenro
