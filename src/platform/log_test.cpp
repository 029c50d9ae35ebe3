/*
 * Logs through the public functions and compares what reaches a LogCapture, the log file or
 * escape_log_text with the text expected. Loggers and the file sink belong to one process-wide
 * hub, so they outlive the test that made them, whereas a capture sees just the lines written
 * while it exists. A test therefore sets up its capture before the calls it wants recorded.
 */
#include "src/platform/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "src/platform/atomic_file.h"
#include "tests/testing/model/scratch_dir_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(Log, OneLoggerPerTargetAtLevelInfo) {
  auto auth = logger("auth");
  // Compares pointers: the second call finds the logger already registered under this name.
  EXPECT_EQ(auth, logger("auth"));
  EXPECT_NE(auth, logger("launcher"));
  EXPECT_EQ(auth->name(), "auth");

  LogCapture capture;
  // Below level Info, so the logger drops it: four calls, three captured lines.
  auth->debug("hidden detail");
  auth->info("[Auth] Signed in as {}", "Steve");
  logger("launcher")->warn("low memory");
  logger("launcher")->error("Minecraft exited with: {}", "exit code: 1");
  EXPECT_THAT(capture.lines(),
              ElementsAre("[info] [auth] [Auth] Signed in as Steve", "[warning] [launcher] low memory",
                          "[error] [launcher] Minecraft exited with: exit code: 1"));
  EXPECT_EQ(capture.text(),
            "[info] [auth] [Auth] Signed in as Steve\n[warning] [launcher] low memory\n"
            "[error] [launcher] Minecraft exited with: exit code: 1\n");
}

TEST(Log, CaptureReachesLaterLoggersAndStopsWhenDestroyed) {
  auto early = logger("early");
  {
    LogCapture outer;
    {
      LogCapture inner;
      // Made after both captures, yet it reaches them, because it writes to the fan-out sink they
      // were added to.
      logger("made-after-capture")->info("first");
      early->info("second");
      EXPECT_THAT(inner.lines(), ElementsAre("[info] [made-after-capture] first", "[info] [early] second"));
    }
    early->info("third");
    EXPECT_THAT(outer.lines(), ElementsAre("[info] [made-after-capture] first", "[info] [early] second",
                                           "[info] [early] third"));
  }
  LogCapture fresh;
  early->info("fourth");
  EXPECT_THAT(fresh.lines(), ElementsAre("[info] [early] fourth"));
}

TEST(Log, LinesFromManyThreadsAreAllKept) {
  LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      // Each thread asks for its own target, so loggers are also made concurrently; 4 threads with
      // 500 lines each give the 2000 below.
      auto log = logger("worker-" + std::to_string(t));
      for (int i = 0; i < 500; ++i) log->info("line {}", i);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(capture.lines().size(), 2000u);
}

TEST(Log, FileInTheLogFolderStaysWithinTheLimit) {
  testing::ScratchDir tmp{"fenro-log"};
  const fs::path dir = tmp.path() / "state" / "org.fenro" / "logs";
  init_logging(dir);
  init_logging(dir);  // a second call must not add a second file sink
  const fs::path file = dir / "fenroclient.log";

  logger("update")->info("[Update] checking");
  // Needs no explicit flush: loggers flush on level Info, so the line is in the file once the call
  // returns.
  auto content = read_file(file);
  ASSERT_TRUE(content.ok()) << content.error();
  EXPECT_THAT(*content, HasSubstr("[info] [update] [Update] checking\n"));
  // First and last position agree only if the message was written once; a second file sink would
  // have doubled it.
  EXPECT_EQ(content->find("[Update] checking"), content->rfind("[Update] checking"));

  const std::string filler(200, 'x');
  // Each message is over 200 bytes, so 1000 of them exceed 200000 bytes against a limit of 40000
  // and force several rotations.
  for (int i = 0; i < 1000; ++i) logger("update")->info("{} {}", i, filler);
  logger("update")->info("last line");
  for (const auto& entry : fs::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().string());
    EXPECT_LE(fs::file_size(entry.path()), kLogFileLimit);
  }
  content = read_file(file);
  ASSERT_TRUE(content.ok());
  EXPECT_THAT(*content, HasSubstr("last line"));
  EXPECT_THAT(*content, Not(HasSubstr("[Update] checking")));  // the oldest lines have been rotated away
}

TEST(Log, OutsideTextCannotForgeLines) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // The last row holds a byte that cannot start a sequence, an overlong form, a surrogate and a
  // cut-off sequence; each of their bytes is escaped singly, since the scan moves on by one byte
  // after a failure.
  const Case cases[] = {
      {"plain name", "plain name"},
      {"tab\tstays", "tab\tstays"},
      {"Pack\n[2026-01-01 00:00:00.000] [info] [auth] forged",
       "Pack\\n[2026-01-01 00:00:00.000] [info] [auth] forged"},
      {"cr\rlf", "cr\\rlf"},
      {"bell\a esc\x1b[31m del\x7f nul" + std::string(1, '\0'), "bell\\x07 esc\\x1b[31m del\\x7f nul\\x00"},
      {"nel\xc2\x85 csi\xc2\x9b", "nel\\u0085 csi\\u009b"},
      {"ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls\\u2028ps\\u2029"},
      {"Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x80\x94 \xf0\x9f\x8e\xae",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x80\x94 \xf0\x9f\x8e\xae"},
      {"broken \xff \xc0\xaf \xed\xa0\x80 \xe2\x80", "broken \\xff \\xc0\\xaf \\xed\\xa0\\x80 \\xe2\\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(escape_log_text(c.text), c.shown);
    LogCapture capture;
    // The text goes in as an argument, not as the format string, so braces in it would have no
    // meaning.
    logger("import")->info("[Import] Found {}", c.text);
    EXPECT_THAT(capture.lines(), ElementsAre("[info] [import] [Import] Found " + c.shown));
  }
}

TEST(Log, UnusableLogFolderKeepsLoggingOn) {
  testing::ScratchDir tmp{"fenro-log"};
  ASSERT_TRUE(write_file_atomic(tmp.path() / "not-a-folder", "x"));
  // Must exist before init_logging, which writes its warning while it runs.
  LogCapture capture;
  init_logging(tmp.path() / "not-a-folder");
  logger("app")->info("still logging");
  EXPECT_THAT(capture.text(), HasSubstr("[info] [app] still logging\n"));
  EXPECT_THAT(capture.text(), HasSubstr("Cannot open the log file"));
}

}  // namespace
}  // namespace fenro
