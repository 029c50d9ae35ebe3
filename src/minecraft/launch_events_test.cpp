#include "src/minecraft/launch_events.h"

#include <gtest/gtest.h>

#include <string>

#include "src/platform/log.h"

namespace fenro {
namespace {

TEST(LaunchEvents, AFailedProgressDeliveryIsLoggedAsAWarningAndTheLaunchGoesOn) {
  LogCapture log;
  int attempts = 0;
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
  EventSink sink = [&](std::string_view, std::string_view json) { payload = std::string(json); };
  emit_launch_progress(sink, "client", "Downloading client...", 0.1);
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
  emit_event(closed, "launch:error", "\"Minecraft crashed with exit code: 1\"");
  EXPECT_TRUE(tried);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace fenro
