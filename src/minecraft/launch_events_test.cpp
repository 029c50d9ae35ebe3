/*
 * Checks the launch's progress reports from the formula to the event sink. Sinks written as
 * lambdas either accept or refuse an event, and a log capture shows whether a refusal leaves a
 * warning. The download tests feed the counts of a finished batch through the stage formulas and
 * compare the resulting messages and values.
 */
#include "src/minecraft/launch_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "src/platform/download.h"
#include "src/platform/log.h"
#include "src/platform/sha1.h"
#include "tests/fakes/fake_server.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

TEST(LaunchEvents, AFailedProgressDeliveryIsLoggedAsAWarningAndTheLaunchGoesOn) {
  LogCapture log;
  int attempts = 0;
  // Refuses each event, as a closed window would. Two reports give two attempts and two warnings,
  // so a refused report is neither repeated nor a reason to hold back the next one.
  EventSink closed = [&](std::string_view event, std::string_view) -> Status {
    ++attempts;
    EXPECT_EQ(event, "launch:progress");
    return err("the window is closed");
  };
  emit_launch_progress(closed, "auth", "Refreshing authentication...", 0.0);
  emit_launch_progress(closed, "running", "Minecraft is running!", 1.0, 42);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "[warning] [launch] Failed to emit launch progress: the window is closed",
                             "[warning] [launch] Failed to emit launch progress: the window is closed"}));
}

TEST(LaunchEvents, ADeliveredProgressLogsNothing) {
  LogCapture log;
  std::string payload;
  // A sink without a return value is accepted too and counts as delivered. The text is copied
  // because the view need not outlive the call.
  EventSink sink = [&](std::string_view, std::string_view json) { payload = std::string(json); };
  emit_launch_progress(sink, "client", "Downloading client...", 0.1);
  // The payload has no "pid" key when no process id was given.
  EXPECT_EQ(payload, R"({"message":"Downloading client...","progress":0.1,"stage":"client"})");
  EXPECT_TRUE(log.lines().empty());
}

TEST(LaunchEvents, AFailedCrashReportIsIgnoredWithoutALogLine) {
  LogCapture log;
  bool tried = false;
  EventSink closed = [&](std::string_view, std::string_view) -> Status {
    tried = true;
    return err("the window is closed");
  };
  // Unlike emit_launch_progress, this call drops the failure without a warning. The payload is
  // already JSON, hence the quotes inside the string.
  emit_event(closed, "launch:error", "\"Minecraft crashed with exit code: 1\"");
  EXPECT_TRUE(tried);
  EXPECT_TRUE(log.lines().empty());
}

// The library stage's report of a batch whose files are all in place already: each file counts,
// as its share of the stage's band, and none is fetched.
TEST(DownloadProgressTest, PresentValidLibrariesStillReportEachFile) {
  testing::ScratchDir scratch{"fenro-download"};
  fakes::FakeServer server;
  DownloadClient client{TransferLimits{.stall = std::chrono::seconds(30), .stop = {}}};
  std::vector<DownloadItem> items;
  for (int i = 0; i < 5; ++i) {
    std::string content = "library " + std::to_string(i);
    std::filesystem::path path = scratch.path() / "libraries" / ("lib" + std::to_string(i) + ".jar");
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    // The hash is taken from the content just written, so the file on disk passes the check. A
    // needless download would show up in the server's list of requests.
    items.push_back(
        DownloadItem{server.url("/lib" + std::to_string(i)), path.string(), sha1_hex(content), 0});
  }
  // Guards the list, since up to four downloads may be at work when the sink is called.
  std::mutex mutex;
  std::vector<LaunchProgress> sent;
  Status status = download_all(client, items, 4, [&](std::size_t done, std::size_t total) {
    std::lock_guard lock(mutex);
    sent.push_back(library_download_progress(done, total));
  });
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_THAT(server.requests(), ::testing::IsEmpty());
  ASSERT_EQ(sent.size(), 5u);
  // The counts must arrive in order from 1 to 5, so k is compared with the report at k - 1.
  for (std::size_t k = 1; k <= 5; ++k) {
    const LaunchProgress& p = sent[k - 1];
    EXPECT_EQ(p.stage, "libraries");
    EXPECT_EQ(p.message, "Libraries: " + std::to_string(k) + "/5");
    // Exact equality holds because the same operations run in the same order as in the code under
    // test; for k = 3 that is 3 / 5 * 0.2 + 0.3, about 0.42. Rearranging either side could change
    // the last bit.
    EXPECT_EQ(p.progress, static_cast<double>(k) / 5.0 * 0.2 + 0.3);
    EXPECT_FALSE(p.pid.has_value());
  }
  EXPECT_EQ(sent.back().progress, 0.5);
}

TEST(DownloadProgressTest, StagesScaleTheirShareIntoTheirBand) {
  const LaunchProgress first_of_three = library_download_progress(1, 3);
  EXPECT_EQ(first_of_three.progress, 1.0 / 3.0 * 0.2 + 0.3);
  EXPECT_GT(first_of_three.progress, 0.3);
  EXPECT_EQ(library_download_progress(40, 40).progress, 0.5);
  EXPECT_EQ(library_download_progress(40, 40).message, "Libraries: 40/40");

  // An early count of a large batch: 7 / 4000 * 0.3 + 0.5 is just above the start of the assets
  // band, 0.5.
  const LaunchProgress asset = asset_download_progress(7, 4000);
  EXPECT_EQ(asset.stage, "assets");
  EXPECT_EQ(asset.message, "Assets: 7/4000");
  EXPECT_EQ(asset.progress, 7.0 / 4000.0 * 0.3 + 0.5);
  // Allows a difference in the last bits, because 0.8 is written here as a literal and not
  // computed by the formula.
  EXPECT_DOUBLE_EQ(asset_download_progress(4000, 4000).progress, 0.8);
  // 1 / 2 * 0.3 + 0.5 gives 0.65, and the JSON must show it in that short form.
  EXPECT_EQ(launch_progress_json(asset_download_progress(1, 2)),
            R"({"message":"Assets: 1/2","progress":0.65,"stage":"assets"})");
}

}  // namespace
}  // namespace fenro
