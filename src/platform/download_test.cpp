#include "src/platform/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

#include "src/platform/sha1.h"
#include "tests/fakes/fake_server.h"
#include "tests/testing/model/scratch_dir_testing.h"
#include "tests/testing/platform/folder_snapshot_testing.h"
#include "tests/testing/platform/link_swap_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every name in the folder tree, relative to it, sorted.
std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class DownloadTest : public ::testing::Test {
 protected:
  DownloadTest() : root(scratch.path()) {}

  // Reports as the sink received them.
  struct Reports {
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    DownloadProgress sink() {
      return [this](std::size_t done, std::size_t total) {
        std::lock_guard lock(mutex);
        seen.emplace_back(done, total);
      };
    }
  };

  testing::ScratchDir scratch{"fenro-download"};
  fs::path root;
  fakes::FakeServer server;
  // Far above any answer time, even on a loaded machine; the stall cases make their own client.
  DownloadClient client{TransferLimits{.stall = std::chrono::seconds(30), .stop = {}}};
};

// Holds the first `n` requests until all `n` have arrived, so that a client
// that fetches fewer than `n` files at once is seen (it would run into the time-out).
class Gate {
 public:
  explicit Gate(std::size_t n) : n_(n) {}
  void pass() {
    std::unique_lock lock(mutex_);
    if (arrived_ >= n_) return;
    if (++arrived_ == n_) {
      open_.notify_all();
      return;
    }
    open_.wait_for(lock, std::chrono::seconds(5), [&] { return arrived_ >= n_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  std::size_t n_;
  std::size_t arrived_ = 0;
};

TEST_F(DownloadTest, FetchesABatchThreeAtATimeAndReportsEveryFileOnce) {
  constexpr std::size_t kCount = 50;
  Gate gate(3);
  std::vector<DownloadItem> items;
  std::vector<std::string> contents;
  for (std::size_t i = 0; i < kCount; ++i) {
    std::string path = "/objects/" + std::to_string(i);
    std::string content = "content of file " + std::to_string(i) + std::string(i * 100, 'x');
    contents.push_back(content);
    server.on("GET", path, [&gate, content](const httplib::Request&, httplib::Response& response) {
      gate.pass();
      response.set_content(content, "application/octet-stream");
    });
    std::optional<std::string> sha1;
    if (i % 7 != 5) sha1 = sha1_hex(content);  // some items come without a digest
    items.push_back(
        DownloadItem{server.url(path), (root / "objects" / ("f" + std::to_string(i))).string(), sha1, 0});
  }
  // Files 10 to 19 are already there and valid; 20 to 24 are there but stale.
  for (std::size_t i = 10; i < 20; ++i) write_file(items[i].path, contents[i]);
  for (std::size_t i = 20; i < 25; ++i) write_file(items[i].path, "stale");

  Reports reports;
  Status status = download_all(client, items, 3, reports.sink());
  ASSERT_TRUE(status.ok()) << status.error();

  EXPECT_EQ(server.max_in_flight(), 3u);
  std::set<int> connections;
  for (const auto& request : server.requests()) connections.insert(request.remote_port);
  EXPECT_LE(connections.size(), 3u);  // reused, never one per file
  for (std::size_t i = 0; i < kCount; ++i) {
    EXPECT_EQ(read_file(items[i].path), contents[i]) << i;
    EXPECT_EQ(server.count("/objects/" + std::to_string(i)), (i >= 10 && i < 20) ? 0u : 1u) << i;
  }
  std::vector<std::size_t> done;
  for (auto [d, total] : reports.seen) {
    EXPECT_EQ(total, kCount);
    done.push_back(d);
  }
  std::vector<std::size_t> expected(kCount);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(done, expected);  // each count once, and in order
  // Nothing but the files themselves is left behind.
  EXPECT_EQ(tree(root / "objects").size(), kCount);
}

TEST_F(DownloadTest, ThreadCountBelowOneCountsAsOne) {
  for (std::uint32_t threads : {0u, 1u}) {
    fakes::FakeServer fresh;
    DownloadClient client;  // gone before its server, so no idle connection holds the server up
    fresh.set_answer_delay(std::chrono::milliseconds(5));
    std::vector<DownloadItem> items;
    for (int i = 0; i < 5; ++i) {
      std::string path = "/lib/" + std::to_string(i);
      fresh.serve(path, "jar " + std::to_string(i));
      items.push_back(DownloadItem{
          fresh.url(path), (root / std::to_string(threads) / std::to_string(i)).string(), std::nullopt, 0});
    }
    Reports reports;
    Status status = download_all(client, items, threads, reports.sink());
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(fresh.max_in_flight(), 1u) << threads;
    EXPECT_EQ(fresh.requests().size(), 5u);
    EXPECT_EQ(reports.seen.size(), 5u);
  }
}

TEST_F(DownloadTest, AnswersTheFirstFailureInListOrderAfterTheOthersEnd) {
  // Item 3 fails at once; item 2 fails later; item 1 is slow but fine.
  server.on("GET", "/1", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    response.set_content("one", "application/octet-stream");
  });
  server.on("GET", "/2", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    response.status = 500;
  });
  server.fail_with_status("/3", 404);
  server.serve("/x", "later");
  std::vector<DownloadItem> items;
  for (int i = 1; i <= 6; ++i) {
    std::string path = i <= 3 ? "/" + std::to_string(i) : "/x";
    items.push_back(DownloadItem{server.url(path), (root / std::to_string(i)).string(), std::nullopt, 0});
  }

  Reports reports;
  Status status = download_all(client, items, 3, reports.sink());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Download failed for " + server.url("/2") + ": HTTP status 500");
  // Item 1 was under way and was let finish before the answer.
  EXPECT_EQ(read_file(root / "1"), "one");
  EXPECT_FALSE(fs::exists(root / "2"));
  EXPECT_FALSE(fs::exists(root / "3"));
  // No transfer started once a failure was known.
  EXPECT_EQ(server.count("/x"), 0u);
  EXPECT_THAT(reports.seen, ElementsAre(std::pair<std::size_t, std::size_t>{1, 6}));
}

TEST_F(DownloadTest, FailedTransfersLeaveNoFileAtTheDestination) {
  const std::string body = "the real jar bytes";
  struct Case {
    std::string name;
    std::function<void(fakes::FakeServer&)> arrange;
    std::optional<std::string> sha1;
    std::string expected_start;  // after the URL has been put in
    std::string expected_part;
    std::chrono::milliseconds stall_limit{std::chrono::seconds(30)};
    std::uint64_t announced_size = 0;
    std::chrono::milliseconds rate_window{std::chrono::seconds(60)};
    bool shutting_down = false;
    // The bytes came, but are not the file described.
    bool mismatch = false;
    std::optional<std::string> sha512 = std::nullopt;
    std::uint64_t unannounced_limit = kMaxUnannouncedDownloadBytes;
    // Requests the fake saw: none for a file refused before its transfer.
    std::size_t requests = 1;
  };
  const std::vector<Case> cases = {
      {"not-found", [](fakes::FakeServer& s) { s.fail_with_status("/f", 404, "missing"); }, std::nullopt,
       "Download failed for {url}: HTTP status 404", ""},
      {"wrong-bytes", [](fakes::FakeServer& s) { s.serve("/f", "tampered bytes"); }, sha1_hex(body),
       "Download failed for {url}: SHA-1 mismatch (expected " + sha1_hex(body) + ", got " +
           sha1_hex("tampered bytes") + ")",
       "", std::chrono::seconds(30), 0, std::chrono::seconds(60), false, true},
      {"wrong-bytes-by-sha512", [](fakes::FakeServer& s) { s.serve("/f", "tampered bytes"); }, std::nullopt,
       "Download failed for {url}: SHA-512 mismatch (expected " + sha512_hex(body) + ", got " +
           sha512_hex("tampered bytes") + ")",
       "", std::chrono::seconds(30), 0, std::chrono::seconds(60), false, true, sha512_hex(body)},
      // A mirror that answers 404 with a body that never ends: only its start is read.
      {"error-status-endless-body", [](fakes::FakeServer& s) { s.endless_body("/f", 404); }, std::nullopt,
       "Download failed for {url}: HTTP status 404", ""},
      // No size announced and a body that never ends: it stops at the ceiling.
      {"unannounced-endless-body", [](fakes::FakeServer& s) { s.endless_body("/f", 200); }, std::nullopt,
       "Download failed for {url}: body larger than 1048576 bytes, the limit for a file of unannounced size",
       "", std::chrono::seconds(30), 0, std::chrono::seconds(60), false, false, std::nullopt, 1 << 20},
      // A size announced past the ceiling would let the body grow past it: refused before the
      // folder is made or a request sent.
      {"announced-past-the-ceiling-endless-body", [](fakes::FakeServer& s) { s.endless_body("/f", 200); },
       std::nullopt,
       "Download failed for {url}: the announced size of 1000000000000000 bytes is more than the limit of "
       "1073741824 bytes for a download",
       "", std::chrono::seconds(30), 1'000'000'000'000'000, std::chrono::seconds(60), false, true,
       std::nullopt, kMaxUnannouncedDownloadBytes, 0},
      // Announced at the ceiling itself: fetched, and cut where the announcement ends.
      {"announced-at-the-ceiling-endless-body", [](fakes::FakeServer& s) { s.endless_body("/f", 200); },
       std::nullopt, "Download failed for {url}: body larger than the announced 1048576 bytes", "",
       std::chrono::seconds(30), 1 << 20, std::chrono::seconds(60), false, true, std::nullopt, 1 << 20},
      {"disconnect",
       [&](fakes::FakeServer& s) { s.disconnect_mid_body("/f", body.substr(0, 5), body.size()); },
       sha1_hex(body), "Failed to read bytes: error reading response body from url ({url}): ", ""},
      {"disconnect-no-digest",
       [&](fakes::FakeServer& s) { s.disconnect_mid_body("/f", body.substr(0, 5), body.size()); },
       std::nullopt, "Failed to read bytes: error reading response body from url ({url}): ", ""},
      {"stall-in-body",
       [&](fakes::FakeServer& s) { s.stall("/f", std::chrono::seconds(30), body.substr(0, 5), body.size()); },
       std::nullopt, "Failed to read bytes: error reading response body from url ({url}): ",
       "operation timed out (no data received for 300 ms)", std::chrono::milliseconds(300)},
      {"stall-before-answer",
       [](fakes::FakeServer& s) {
         s.on("GET", "/f", [](const httplib::Request&, httplib::Response& response) {
           std::this_thread::sleep_for(std::chrono::milliseconds(2000));
           response.set_content("late", "application/octet-stream");
         });
       },
       std::nullopt,
       "Download failed for {url}: error sending request for url ({url}): operation timed out (no data "
       "received for 300 ms)",
       "", std::chrono::milliseconds(300)},
      // The document announced 5 bytes: the transfer stops there instead of growing.
      {"larger-than-announced", [&](fakes::FakeServer& s) { s.serve("/f", body); }, std::nullopt,
       "Download failed for {url}: body larger than the announced 5 bytes", "", std::chrono::seconds(30), 5,
       std::chrono::seconds(60), false, true},
      {"shorter-than-announced", [&](fakes::FakeServer& s) { s.serve("/f", body); }, std::nullopt,
       "Download failed for {url}: body of 18 bytes, the announced size is 28", "", std::chrono::seconds(30),
       28, std::chrono::seconds(60), false, true},
      // A byte every 300 ms never trips the stall limit; the average rate does.
      {"trickle", [&](fakes::FakeServer& s) { s.trickle("/f", std::chrono::milliseconds(300), body); },
       std::nullopt,
       "Failed to read bytes: error reading response body from url ({url}): operation too slow (",
       "bytes in 1500 ms, less than 256 bytes/s)", std::chrono::seconds(30), 0,
       std::chrono::milliseconds(1500)},
      // The back end is shutting down: a transfer that would wait for a long stall ends at once.
      {"shutting-down",
       [&](fakes::FakeServer& s) { s.stall("/f", std::chrono::seconds(30), body.substr(0, 5), body.size()); },
       std::nullopt, "Failed to read bytes: error reading response body from url ({url}): ",
       "cancelled: the launcher is shutting down", std::chrono::seconds(30), 0, std::chrono::seconds(60),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::FakeServer fresh;
    TransferLimits limits{.stall = c.stall_limit,
                          .rate_window = c.rate_window,
                          .max_unannounced_download_bytes = c.unannounced_limit,
                          .stop = {}};
    std::thread stopper;
    if (c.shutting_down) {
      limits.stop = std::make_shared<std::atomic<bool>>(false);
      stopper = std::thread([stop = limits.stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop->store(true);
      });
    }
    DownloadClient client{limits};
    c.arrange(fresh);
    const std::string url = fresh.url("/f");
    const fs::path destination = root / c.name / "file.jar";
    const auto started = std::chrono::steady_clock::now();
    const FileDownload result =
        download_item(client, DownloadItem{url, destination.string(), c.sha1, c.announced_size, c.sha512});
    const Status& status = result.status;
    if (stopper.joinable()) stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(result.mismatch, c.mismatch);
    std::string expected = c.expected_start;
    for (std::size_t at; (at = expected.find("{url}")) != std::string::npos;) expected.replace(at, 5, url);
    EXPECT_THAT(status.error(), StartsWith(expected));
    EXPECT_THAT(status.error(), HasSubstr(c.expected_part));
    EXPECT_FALSE(fs::exists(destination));
    if (c.requests == 0) {
      EXPECT_FALSE(fs::exists(root / c.name)) << "not even the folder";
    } else {
      EXPECT_THAT(tree(root / c.name), IsEmpty());  // no temporary either
    }
    EXPECT_EQ(fresh.count("/f"), c.requests);
  }
}

TEST_F(DownloadTest, AFileMatchingItsAnnouncedSizeAndDigestsIsStored) {
  const std::string body = "a mod jar as Modrinth describes it";
  server.serve("/mod.jar", body);
  const fs::path destination = root / "mods" / "mod.jar";
  const FileDownload result =
      download_item(client, DownloadItem{server.url("/mod.jar"), destination.string(), sha1_hex(body),
                                         body.size(), sha512_hex(body)});
  ASSERT_TRUE(result.status.ok()) << result.status.error();
  EXPECT_FALSE(result.mismatch);
  EXPECT_EQ(read_file(destination), body);
  EXPECT_THAT(tree(root / "mods"), ElementsAre("mod.jar"));
}

// A download killed part-way (the launcher was closed, the machine lost power) leaves its
// temporary beside the file; the next fetch of that file removes it.
TEST_F(DownloadTest, AKilledDownloadLeavesATemporaryThatTheNextFetchRemoves) {
  const std::string body(200000, 'j');
  server.stall("/lib.jar", std::chrono::seconds(60), body.substr(0, 100000), body.size());
  const fs::path destination = root / "libraries" / "lib.jar";
  // The child is forked from this threaded test program, where it can, rarely, block on a lock
  // another thread held at the fork before it writes anything: such a child is ended and another
  // forked.  Each one is killed once the temporary holds bytes.
  std::vector<std::string> left;
  for (int attempt = 0; attempt < 3 && left.empty(); ++attempt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DownloadClient own;
      (void)download_file(own, server.url("/lib.jar"), destination, sha1_hex(body), body.size());
      _exit(0);
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < give_up) {
      std::error_code ec;
      left.clear();
      for (const auto& entry : fs::directory_iterator(destination.parent_path(), ec)) {
        if (entry.file_size(ec) > 0) left.push_back(entry.path().filename().string());
      }
      if (!left.empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  ASSERT_THAT(left, ElementsAre(::testing::MatchesRegex("\\.lib\\.jar\\.tmp-.{8}")));

  server.clear_fault("/lib.jar");
  server.serve("/lib.jar", body);
  Status fetched = download_file(client, server.url("/lib.jar"), destination, sha1_hex(body), body.size());
  ASSERT_TRUE(fetched.ok()) << fetched.error();
  EXPECT_THAT(tree(root / "libraries"), ElementsAre("lib.jar"));
}

TEST_F(DownloadTest, AFailedFetchKeepsTheFileThatWasThere) {
  server.fail_with_status("/f", 503);
  const fs::path destination = root / "file.jar";
  write_file(destination, "old copy");
  Status status = download_file(client, server.url("/f"), destination, sha1_hex("new copy"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(read_file(destination), "old copy");
  EXPECT_THAT(tree(root), ElementsAre("file.jar"));
}

TEST_F(DownloadTest, RefusedConnectionNamesTheUrl) {
  std::string url;
  {
    fakes::FakeServer gone;
    url = gone.url("/f");
  }
  Status status = download_file(client, url, root / "f", std::nullopt);
  ASSERT_FALSE(status.ok());
  EXPECT_THAT(status.error(),
              StartsWith("Download failed for " + url + ": error sending request for url (" + url + "): "));
  EXPECT_THAT(tree(root), IsEmpty());
}

TEST_F(DownloadTest, PresentFilesAreKeptOrReplaced) {
  server.serve("/f", "fresh");
  const std::string url = server.url("/f");
  struct Case {
    std::string name;
    std::optional<std::string> present;  // none: a folder stands at the path
    std::optional<std::string> sha1;
    bool fetched;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"empty-no-digest", "", std::nullopt, false, ""},
      {"stale-no-digest", "stale", std::nullopt, false, "stale"},
      {"matching", "fresh", sha1_hex("fresh"), false, "fresh"},
      {"mismatching", "stale", sha1_hex("fresh"), true, "fresh"},
      // An upper-case digest never matches a present file, but it names the same content.
      {"upper-case-digest", "fresh",
       [] {
         std::string d = sha1_hex("fresh");
         std::transform(d.begin(), d.end(), d.begin(), ::toupper);
         return d;
       }(),
       true, "fresh"},
      {"folder-no-digest", std::nullopt, std::nullopt, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_log();
    const fs::path destination = root / c.name / "file";
    if (c.present) {
      write_file(destination, *c.present);
    } else {
      fs::create_directories(destination);
    }
    Status status = download_file(client, url, destination, c.sha1);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(server.count("/f"), c.fetched ? 1u : 0u);
    if (c.present) {
      EXPECT_EQ(read_file(destination), c.after);
    }
  }
}

// The check is made largest file first, several at a time; each answer still
// belongs to its own item.
TEST_F(DownloadTest, CheckInPlaceAnswersEveryItemInListOrder) {
  struct Case {
    std::string name;
    std::optional<std::string> present;  // none: nothing at the path
    std::optional<std::string> sha1;
    std::uint64_t size;
    bool in_place;
  };
  const std::vector<Case> cases = {
      {"matching", "fresh", sha1_hex("fresh"), 10, true},
      {"missing", std::nullopt, sha1_hex("fresh"), 900, false},
      {"mismatching", "stale", sha1_hex("fresh"), 0, false},
      {"present-no-digest", "anything", std::nullopt, 500, true},
      {"missing-no-digest", std::nullopt, std::nullopt, 40, false},
      {"big-matching", std::string(200000, 'x'), sha1_hex(std::string(200000, 'x')), 200000, true},
      {"upper-case", "fresh",
       [] {
         std::string d = sha1_hex("fresh");
         std::transform(d.begin(), d.end(), d.begin(), ::toupper);
         return d;
       }(),
       7, false},
  };
  std::vector<DownloadItem> items;
  for (const Case& c : cases) {
    const fs::path path = root / c.name;
    if (c.present) write_file(path, *c.present);
    items.push_back(DownloadItem{server.url("/" + c.name), path.string(), c.sha1, c.size});
  }
  fs::create_directories(root / "folder");
  items.push_back(DownloadItem{server.url("/folder"), (root / "folder").string(), std::nullopt, 3});
  items.push_back(DownloadItem{server.url("/folder"), (root / "folder").string(), sha1_hex(""), 3});
  fs::create_symlink(root / "nowhere", root / "dangling");
  items.push_back(DownloadItem{server.url("/dangling"), (root / "dangling").string(), std::nullopt, 1});

  std::vector<char> expected;
  for (const Case& c : cases) expected.push_back(c.in_place ? 1 : 0);
  expected.insert(expected.end(), {1, 0, 0});
  std::vector<const DownloadItem*> pointers;
  for (const DownloadItem& item : items) pointers.push_back(&item);
  for (std::uint32_t threads : {0u, 1u, 3u, 64u}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(check_in_place(pointers, threads), expected);
  }
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(file_in_place(items[i]), expected[i] != 0) << i;
  EXPECT_THAT(check_in_place({}, 4), IsEmpty());
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(DownloadTest, AFolderAtThePathWithADigestCannotBeReplaced) {
  server.serve("/f", "fresh");
  const fs::path destination = root / "file";
  fs::create_directories(destination);
  Status status = download_file(client, server.url("/f"), destination, sha1_hex("fresh"));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Failed to write file: Is a directory (os error 21)");
  EXPECT_EQ(server.count("/f"), 1u);
  EXPECT_TRUE(fs::is_directory(destination));
  EXPECT_THAT(tree(root), ElementsAre("file"));
}

TEST_F(DownloadTest, CreatesMissingFoldersAndReportsWhenItCannot) {
  server.serve("/f", "fresh");
  Status made = download_file(client, server.url("/f"), root / "a" / "b" / "c" / "file", std::nullopt);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(read_file(root / "a" / "b" / "c" / "file"), "fresh");

  write_file(root / "plain", "a file where a folder should be");
  server.clear_log();
  Status blocked = download_file(client, server.url("/f"), root / "plain" / "sub" / "file", std::nullopt);
  ASSERT_FALSE(blocked.ok());
  EXPECT_THAT(blocked.error(), StartsWith("Failed to create dir: "));
  EXPECT_THAT(blocked.error(), HasSubstr("(os error "));
  EXPECT_EQ(server.count("/f"), 0u);
}

// A file that stays beneath a folder (a library beneath the libraries folder): a link below that
// folder which leads out of it, as a player or another program may leave one, refuses the file
// before any request, and nothing outside is written or replaced.  A link that stays inside is
// followed, the folder's own path is the player's to link, and a link at the file's own name is
// replaced, never followed.
TEST_F(DownloadTest, ALinkBelowTheFolderAFileStaysBeneathNeverLeadsItsWriteOutside) {
  const std::string body = "library bytes";
  server.serve("/lib.jar", body);
  struct Case {
    std::string name;
    std::string link;  // below the case's folder: "libraries" is the folder the file stays beneath
    // The link's text, given the folder of the player's own files.
    std::function<std::string(const fs::path& outside)> text;
    std::string file;   // below "libraries"
    std::string lands;  // where the bytes land, below the case's folder; empty: the file is refused
  };
  auto absolute = [](const fs::path& outside) { return outside.string(); };
  const std::vector<Case> cases = {
      {"absolute", "libraries/com", absolute, "com/example/lib.jar", ""},
      {"climbing", "libraries/com", [](const fs::path&) { return "../outside"; }, "com/example/lib.jar", ""},
      {"deeper", "libraries/com/example", absolute, "com/example/lib.jar", ""},
      {"staying-inside", "libraries/com", [](const fs::path&) { return "org"; }, "com/example/lib.jar",
       "libraries/org/example/lib.jar"},
      {"the-file-itself", "libraries/com/example/lib.jar",
       [](const fs::path& outside) { return (outside / "lib.jar").string(); }, "com/example/lib.jar",
       "libraries/com/example/lib.jar"},
      // The player keeps the whole folder elsewhere: trusted, as the system would follow it.
      {"the-folder-itself", "libraries", absolute, "new.jar", "outside/new.jar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clear_log();
    const fs::path folder = root / c.name;
    const fs::path base = folder / "libraries";
    const fs::path outside = folder / "outside";
    // The player's own files, named as the library is on each way out.
    write_file(outside / "example" / "lib.jar", "the player's jar");
    write_file(outside / "lib.jar", "the player's other jar");
    fs::create_directories((folder / c.link).parent_path());
    const std::string text = c.text(outside);
    fs::create_symlink(text, folder / c.link);
    const std::map<std::string, testing::Seen> outside_before = testing::snapshot(outside);

    const DownloadItem item{server.url("/lib.jar"), (base / c.file).string(),
                            sha1_hex(body),         body.size(),
                            std::nullopt,           base.string()};
    EXPECT_FALSE(file_in_place(item));
    const FileDownload done = download_item(client, item);

    std::map<std::string, testing::Seen> outside_after = testing::snapshot(outside);
    if (c.lands.empty()) {
      ASSERT_FALSE(done.status.ok());
      EXPECT_FALSE(done.mismatch);
      EXPECT_EQ(done.status.error(), "Failed to write file: " + (folder / c.link).string() +
                                         " leads outside " + base.string() + ": it is a link to " + text);
      EXPECT_EQ(server.count("/lib.jar"), 0u) << "asked for";
    } else {
      ASSERT_TRUE(done.status.ok()) << done.status.error();
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / c.lands)));
      EXPECT_EQ(read_file(folder / c.lands), body);
      EXPECT_TRUE(file_in_place(item));
      // Only the folder the player linked on purpose gains the file; nothing of theirs changes.
      outside_after.erase(fs::relative(folder / c.lands, outside).generic_string());
    }
    EXPECT_EQ(outside_after, outside_before) << "written, replaced or added outside";
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
  }

  // A path that is no file below its folder is refused as such.
  for (const std::string& path : {(root / "elsewhere" / "lib.jar").string(), (root / "libraries").string(),
                                  (root / "libraries" / "..").string()}) {
    SCOPED_TRACE(path);
    const FileDownload done =
        download_item(client, DownloadItem{server.url("/lib.jar"), path, sha1_hex(body), 0, std::nullopt,
                                           (root / "libraries").string()});
    ASSERT_FALSE(done.status.ok());
    EXPECT_EQ(done.status.error(),
              "Failed to write file: " + path + " is no file beneath " + (root / "libraries").string());
  }
  EXPECT_FALSE(fs::exists(root / "elsewhere"));
}

// A folder below the one a file stays beneath that keeps changing places with a link out, as fast
// as the system allows, while files are fetched into it: each file lands inside or is refused,
// never outside.
TEST_F(DownloadTest, AFolderSwappedWithALinkOutMeanwhileIsNeverWrittenThrough) {
  // Enough for a download that checks a folder and then writes by its path to lose the race.
  constexpr int kRounds = 300;
  constexpr int kNames = 20;
  const std::string body = "library bytes";
  server.serve("/lib.jar", body);
  const fs::path base = root / "libraries";
  const fs::path outside = root / "outside";
  for (int i = 0; i < kNames; ++i) write_file(outside / ("a" + std::to_string(i) + ".jar"), "the player's");
  const std::map<std::string, testing::Seen> outside_before = testing::snapshot(outside);
  fs::create_directories(base / "flip");

  std::size_t inside = 0;
  std::size_t refused = 0;
  {
    testing::LinkSwapper swapper(base, outside);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0;
         (round < kRounds || inside == 0 || refused == 0) && std::chrono::steady_clock::now() < deadline;
         ++round) {
      // A new name each round, so that every round writes; the first ones are there outside too.
      const DownloadItem item{
          server.url("/lib.jar"), (base / "flip" / ("a" + std::to_string(round) + ".jar")).string(),
          sha1_hex(body),         body.size(),
          std::nullopt,           base.string()};
      const FileDownload done = download_item(client, item);
      if (done.status.ok()) {
        ++inside;
      } else {
        EXPECT_THAT(done.status.error(), HasSubstr(" leads outside " + base.string() + ": it is a link to "));
        ++refused;
      }
    }
    EXPECT_EQ(swapper.stop(), 0);
  }
  EXPECT_GT(inside, 0u);
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(testing::snapshot(outside), outside_before) << "written, replaced or added outside";
  // Every file fetched is in the folder itself, whichever name it has now.
  const fs::path real = fs::is_symlink(base / "flip") ? base / "flop" : base / "flip";
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(real)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, inside);
}

TEST_F(DownloadTest, SuccessiveDownloadsOfOneClientShareAConnection) {
  for (int i = 0; i < 3; ++i) {
    server.serve("/f" + std::to_string(i), "body " + std::to_string(i));
    Status status =
        download_file(client, server.url("/f" + std::to_string(i)), root / std::to_string(i), std::nullopt);
    ASSERT_TRUE(status.ok()) << status.error();
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].remote_port, seen[0].remote_port);
  EXPECT_EQ(seen[2].remote_port, seen[0].remote_port);
}

TEST_F(DownloadTest, EmptyListSucceedsWithoutReports) {
  Reports reports;
  EXPECT_TRUE(download_all(client, {}, 4, reports.sink()).ok());
  EXPECT_THAT(reports.seen, IsEmpty());
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(DownloadTest, RepeatedPathsInOneBatchEndWithOneWholeFile) {
  server.serve("/same", "identical bytes");
  std::vector<DownloadItem> items(
      4, DownloadItem{server.url("/same"), (root / "obj").string(), sha1_hex("identical bytes"), 0});
  Reports reports;
  Status status = download_all(client, items, 4, reports.sink());
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(read_file(root / "obj"), "identical bytes");
  EXPECT_THAT(tree(root), ElementsAre("obj"));
  EXPECT_EQ(reports.seen.size(), 4u);
}

}  // namespace
}  // namespace fenro
