// The game process: its command line, the masked start line, the crash text
// and its cuts, and the watcher against real processes (the fake game on the
// test JDK, and a script that dies by a signal).

#include "src/minecraft/game_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/json.h"
#include "src/platform/log.h"
#include "tests/testing/core/core_testing.h"
#include "tests/testing/minecraft/launch_testing.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Codes with the highest bit clear come out in decimal, the rest as 0x and hex digits.
TEST(ExitStatusText, DecimalUnlessTheHighestBitIsSet) {
  EXPECT_EQ(exit_status_text(0), "exit code: 0");
  EXPECT_EQ(exit_status_text(1), "exit code: 1");
  EXPECT_EQ(exit_status_text(137), "exit code: 137");
  // The switch lies between these two neighbours: 2147483647 is 0x7fffffff, the largest code with
  // its highest bit clear, and 2147483648 is 0x80000000, the smallest with it set.
  EXPECT_EQ(exit_status_text(2147483647u), "exit code: 2147483647");
  EXPECT_EQ(exit_status_text(2147483648u), "exit code: 0x80000000");
  EXPECT_EQ(exit_status_text(3221225477u), "exit code: 0xc0000005");
  EXPECT_EQ(exit_code_text(3221225477u), "0xc0000005");
}

TEST(TailOfOutput, MovesForwardToACharacterBoundary) {
  // The literal is split after \xA9 because a hex escape takes in every hex digit that follows,
  // and c and d are hex digits: in one piece it would read \xA9cd, which does not fit a char.
  const std::string text =
      "ab\xC3\xA9"
      "cd";  // "abécd", é at bytes 2..3
  EXPECT_EQ(tail_of_output(text, 0), text);
  EXPECT_EQ(tail_of_output(text, 2),
            "\xC3\xA9"
            "cd");
  EXPECT_EQ(tail_of_output(text, 3), "cd");  // inside é: the character is left out whole
  // The text is 6 bytes long, so 6 is exactly its end and 100 lies past it. Both must give an
  // empty string, where std::string::substr would throw for 100.
  EXPECT_EQ(tail_of_output(text, 6), "");
  EXPECT_EQ(tail_of_output(text, 100), "");
}

// One row of the table below: `out` is the standard output and `error` the error output, in the
// order crash_text takes them. `name` becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores.
struct CrashCase {
  std::string name;
  std::uint32_t code;
  std::string out;
  std::string error;
  std::string expected;
};

// The case's name in ctest's list and in failure messages (instead of a byte dump).
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class CrashTextTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTextTest, BuildsTheReportedText) {
  const CrashCase& c = GetParam();
  EXPECT_EQ(crash_text(c.code, c.out, c.error), c.expected);
}

const std::string kTwoByte = "\xC3\xA9";  // é
// Letters that cycle with a period of 26, so a cut that is off by one byte gives a different text
// and not just a different length. The last 500 of the 1200 bytes start at 700, hence the
// substr(700) in the expectations.
const std::string k1200 = [] {
  std::string s;
  for (int i = 0; i < 1200; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}();

// The cuts around 500 bytes, traced: 499 e's put é at bytes 499 and 500, so a cut at 500 would
// split it and the head ends at 499. After 500 e's the cut falls on a boundary and é is simply
// left out. "X" and 500 o's make 501 bytes, so the tail starts at 1 and loses the X. "z", é and
// 499 o's make 502 bytes, so the tail starts at 2, the second byte of é, and moves on to 3, which
// leaves the o's.
INSTANTIATE_TEST_SUITE_P(
    Forms, CrashTextTest,
    ::testing::Values(CrashCase{"ErrorOutputFirst", 1, "ignored output", "Error: x",
                                "Minecraft crashed (exit code: 1): Error: x"},
                      CrashCase{"TailOfStandardOutput", 1, k1200, "",
                                "Minecraft crashed (exit code: 1): " + k1200.substr(700)},
                      CrashCase{"NothingWritten", 1, "", "", "Minecraft crashed with exit code: 1"},
                      CrashCase{"SystemCrashCodeAlone", 3221225477u, "", "",
                                "Minecraft crashed with exit code: 0xc0000005"},
                      CrashCase{"SystemCrashCodeWithOutput", 3221225477u, "", "access violation",
                                "Minecraft crashed (exit code: 0xc0000005): access violation"},
                      CrashCase{"ErrorHeadCutBeforeASplitCharacter", 1, "",
                                std::string(499, 'e') + kTwoByte + std::string(2500, 'f'),
                                "Minecraft crashed (exit code: 1): " + std::string(499, 'e')},
                      CrashCase{"ErrorHeadOfExactlyFiveHundred", 2, "", std::string(500, 'e') + kTwoByte,
                                "Minecraft crashed (exit code: 2): " + std::string(500, 'e')},
                      CrashCase{"StandardOutputOfFiveHundredIsWhole", 1, std::string(500, 'o'), "",
                                "Minecraft crashed (exit code: 1): " + std::string(500, 'o')},
                      CrashCase{"StandardOutputOfFiveHundredOneDropsTheFirst", 1, "X" + std::string(500, 'o'),
                                "", "Minecraft crashed (exit code: 1): " + std::string(500, 'o')},
                      CrashCase{"TailStartInsideACharacterMovesForward", 1,
                                "z" + kTwoByte + std::string(499, 'o'), "",
                                "Minecraft crashed (exit code: 1): " + std::string(499, 'o')}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

// The token is the same in each set of options, so a test can search the log and the reports for
// that one text.
LaunchOptions options_with(std::string java, std::vector<std::string> extra_game_args, fs::path game_dir) {
  LaunchOptions options;
  options.java_path = std::move(java);
  options.game_args = std::move(extra_game_args);
  options.game_dir = std::move(game_dir);
  options.access_token = "GAMETOKEN-secret";
  return options;
}

// The empty extra argument is dropped and not passed on as an empty string, while "two words"
// stays a single argument, since no shell splits the list.
TEST(GameCommandLine, ProgramJvmListMainClassGameListThenTheProfilesExtras) {
  const LaunchOptions options = options_with("/opt/java/bin/java", {"--extra", "", "two words"}, "/g");
  EXPECT_THAT(game_command_line(options, "a.Main", {"-Xmx1m", "-cp", "x.jar"}, {"--accessToken", "T"}),
              ElementsAre("/opt/java/bin/java", "-Xmx1m", "-cp", "x.jar", "a.Main", "--accessToken", "T",
                          "--extra", "two words"));
}

TEST(LaunchingLogLine, MasksEveryOccurrenceOfTheToken) {
  // The extra argument stands in the options only. It must be missing from the line, which is
  // built from the lists passed in and not from the profile's extras.
  const LaunchOptions options = options_with("java", {"--secret-extra-not-logged"}, "/g");
  const std::string line =
      launching_log_line(options, "a.Main", {"-Da=GAMETOKEN-secret"},
                         {"--accessToken", "GAMETOKEN-secret", "--x", "preGAMETOKEN-secretpost"});
  EXPECT_EQ(line, "Launching: java -Da=*** a.Main --accessToken *** --x pre***post");
}

TEST(LaunchingLogLine, EmptyTokenMasksNothing) {
  LaunchOptions options = options_with("java", {}, "/g");
  // An empty search text would match at every position, so the masking has to leave it out. The
  // two spaces before M in the expected line are what an empty JVM list leaves between its
  // separators.
  options.access_token.clear();
  EXPECT_EQ(launching_log_line(options, "M", {}, {"a", "b"}), "Launching: java  M a b");
}

TEST(LaunchExitJson, CarriesThePidAsRunningGaveIt) {
  EXPECT_EQ(launch_exit_json(4242), R"({"pid":4242})");
  EXPECT_EQ(launch_exit_json(0), R"({"pid":0})");
  EXPECT_EQ(launch_exit_json(-1), R"({"pid":0})");
}

// Runs real child processes through start_game and GameWatchers. run() returns only after the
// watcher has ended, so a test can read the recorded events and the log without racing against a
// thread.
class GameWatchTest : public ::testing::Test {
 protected:
  // This body runs before any member is destroyed. A watcher still at work would send to the
  // recorder and write to the log, and destroying GameWatchers does not wait for its threads.
  ~GameWatchTest() override { watchers.wait_idle(); }

  fs::path game_dir() const { return dir.path() / "game"; }

  // Starts the fake game with the given output and code, waits until it has been reported.
  void run_fake_game(int code, const std::string& out, const std::string& error) {
    testing::script_fake_game(game_dir(), code, out, error);
    // "--extra" travels in the options as a profile argument, so the tests can tell it from the
    // game list that run() passes.
    run(options_with(testing::kTestJava, {"--extra"}, game_dir()), {testing::fake_game_boot_argument()});
  }

  void run(const LaunchOptions& options, const std::vector<std::string>& jvm) {
    auto started =
        start_game(options, "net.minecraft.client.main.Main", jvm, {"--accessToken", "GAMETOKEN-secret"});
    // Must come before `started` is dereferenced. It returns from run() alone, so after a failed
    // start the calling test still goes on to its own expectations.
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_GT(started->pid, 0u);
    // Holds the latest game only: after two runs exit_payload() matches the second one.
    last_pid = started->pid;
    // The process moves to the watcher, so `started` no longer has a usable one after this. The
    // token goes along as the secret to mask.
    watchers.watch(std::move(started->process), recorder.sink(), options.access_token);
    watchers.wait_idle();
  }

  // The texts of the "launch:error" events.
  std::vector<std::string> crash_reports() const {
    std::vector<std::string> out;
    for (const auto& event : recorder.named(kLaunchErrorEvent)) {
      // The payload is a JSON string, so parsing it turns escaped line breaks back into real ones
      // before the texts are compared. A payload of another kind fails the test and is left out of
      // the list.
      auto value = json::parse(event.payload);
      EXPECT_TRUE(value.ok() && value->is_string()) << event.payload;
      if (value.ok() && value->is_string()) out.push_back(value->as_string());
    }
    return out;
  }

  // The events' names in order, and the "launch:exit" payload the last game should end with.
  std::vector<std::string> event_names() const {
    std::vector<std::string> out;
    for (const auto& event : recorder.events()) out.push_back(event.name);
    return out;
  }
  std::string exit_payload() const { return R"({"pid":)" + std::to_string(last_pid) + "}"; }

  testing::ScratchDir dir;
  testing::EventRecorder recorder;
  GameWatchers watchers;
  std::uint32_t last_pid = 0;
  LogCapture log;
};

TEST_F(GameWatchTest, NormalExitIsLoggedAndOnlyItsEndIsSent) {
  // Text on the error output with code 0 shows that the exit code alone decides what counts as a
  // crash.
  run_fake_game(0, "all fine", "a warning the game printed");
  EXPECT_THAT(event_names(), ElementsAre(kLaunchExitEvent));
  EXPECT_EQ(recorder.events().back().payload, exit_payload());
  EXPECT_THAT(log.text(), HasSubstr("Minecraft exited normally"));
  // The record holds the main class and then the whole command line. The game must get the real
  // token, since masking is for the log only.
  EXPECT_THAT(
      testing::fake_game_record(game_dir()),
      ElementsAre("net.minecraft.client.main.Main", testing::kTestJava, testing::fake_game_boot_argument(),
                  "net.minecraft.client.main.Main", "--accessToken", "GAMETOKEN-secret", "--extra"));
  // The line break straight after *** proves that the profile's "--extra" is not logged.
  EXPECT_THAT(log.text(), HasSubstr("Launching: " + std::string(testing::kTestJava) + " " +
                                    testing::fake_game_boot_argument() +
                                    " net.minecraft.client.main.Main --accessToken ***\n"));
  EXPECT_THAT(log.text(), Not(HasSubstr("GAMETOKEN-secret")));
}

TEST_F(GameWatchTest, ErrorOutputIsQuotedFromItsStart) {
  run_fake_game(1, "output", "Error: x\nat somewhere\n");
  // The text is far below 500 bytes, so it is quoted whole, its line breaks included.
  EXPECT_THAT(crash_reports(), ElementsAre("Minecraft crashed (exit code: 1): Error: x\nat somewhere\n"));
  // The crash first, then the end.
  EXPECT_THAT(event_names(), ElementsAre(kLaunchErrorEvent, kLaunchExitEvent));
  EXPECT_EQ(recorder.events().back().payload, exit_payload());
  EXPECT_THAT(log.text(), HasSubstr("Minecraft exited with: exit code: 1"));
  EXPECT_THAT(log.text(), HasSubstr("stderr: Error: x"));
}

TEST_F(GameWatchTest, TheTokenTheGamePrintsIsMaskedInTheLogAndTheReport) {
  // Versions before 1.7 print their session, which holds the token.
  const std::string session = "(Session ID is token:GAMETOKEN-secret:0a1b2c3d4e5f)\n";
  // The first game has the token on its standard output and the second on its error output, so
  // both sources of the report are covered. In the session line the token sits between colons, and
  // the text around it must survive.
  run_fake_game(1, "Setting user: Steve\n" + session, "");
  run_fake_game(1, "", "Exception with GAMETOKEN-secret in it\n" + session);
  EXPECT_THAT(crash_reports(),
              ElementsAre("Minecraft crashed (exit code: 1): Setting user: Steve\n(Session ID is "
                          "token:***:0a1b2c3d4e5f)\n",
                          "Minecraft crashed (exit code: 1): Exception with *** in it\n(Session ID is "
                          "token:***:0a1b2c3d4e5f)\n"));
  EXPECT_THAT(log.text(), HasSubstr("stderr: Exception with *** in it"));
  EXPECT_THAT(log.text(), Not(HasSubstr("GAMETOKEN-secret")));
}

TEST_F(GameWatchTest, WithoutErrorOutputTheEndOfTheStandardOutputIsQuoted) {
  run_fake_game(1, k1200, "");
  EXPECT_THAT(crash_reports(), ElementsAre("Minecraft crashed (exit code: 1): " + k1200.substr(700)));
  // With no error output there is no "stderr: " line at all, not an empty one.
  EXPECT_THAT(log.text(), Not(HasSubstr("stderr: ")));
}

TEST_F(GameWatchTest, NothingWrittenGivesTheCodeAlone) {
  run_fake_game(42, "", "");
  EXPECT_THAT(crash_reports(), ElementsAre("Minecraft crashed with exit code: 42"));
}

TEST_F(GameWatchTest, LongOutputKeepsMemoryBoundedAndQuotesTheRightEnds) {
  // Far more than is kept of either stream; only the two ends the report needs matter.
  std::string out;
  // Grows to at least 196608 bytes, three times the 65536 that are kept. Each line carries its own
  // offset, so a tail taken from the wrong place cannot look right.
  while (out.size() < 3 * kKeptOutputBytes)
    out += "line " + std::to_string(out.size()) + " of the game's log\n";
  // The first é lies at bytes 499 and 500, so the report's head stops at 499. The f's fill bytes
  // 501 to 2100, which puts the log's cut at 2000 among them, and the second é starts only at
  // 2101.
  std::string error = std::string(499, 'e') + kTwoByte + std::string(1600, 'f') + kTwoByte;
  while (error.size() < 3 * kKeptOutputBytes) error += "more stack trace\n";
  run_fake_game(1, out, error);
  EXPECT_THAT(crash_reports(), ElementsAre("Minecraft crashed (exit code: 1): " + std::string(499, 'e')));
  // Byte 2000 is a plain "f", so the log line carries exactly the first 2000 bytes.
  EXPECT_THAT(log.text(), HasSubstr("stderr: " + error.substr(0, 2000) + "\n"));

  // The same standard output without error output, so now its end is quoted. It is plain ASCII, so
  // the cut needs no move and exactly 500 bytes remain.
  run_fake_game(1, out, "");
  EXPECT_EQ(crash_reports().back(), "Minecraft crashed (exit code: 1): " + out.substr(out.size() - 500));
}

TEST_F(GameWatchTest, InvalidUtf8IsReplacedBeforeItIsQuoted) {
  // The byte 0xFF never occurs in UTF-8. It becomes U+FFFD, which is the three bytes EF BF BD in
  // the expected text.
  run_fake_game(5, "", "bad \xFF byte");
  EXPECT_THAT(crash_reports(), ElementsAre("Minecraft crashed (exit code: 5): bad \xEF\xBF\xBD byte"));
}

TEST_F(GameWatchTest, AGameKilledByASignalIsACrash) {
  const fs::path script = dir.path() / "dies.sh";
  // $$ is the shell's own process id, so the started process itself dies by the signal and not a
  // child of it.
  testing::make_executable_script(script, "#!/bin/sh\nkill -KILL $$\n");
  run(options_with(script.string(), {}, game_dir()), {});
  // SIGKILL is signal 9, and a death by signal is reported as 128 plus its number: 128 + 9 = 137.
  EXPECT_THAT(crash_reports(), ElementsAre("Minecraft crashed with exit code: 137"));
}

TEST_F(GameWatchTest, StartFailures) {
  auto missing = start_game(options_with((dir.path() / "no-java").string(), {}, game_dir()), "M", {}, {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Failed to launch Minecraft: No such file or directory (os error 2)");

  // A plain file stands where a parent folder is needed, so creating "game" beneath it fails
  // before any program is started.
  testing::write_text(dir.path() / "a-file", "in the way");
  auto blocked =
      start_game(options_with(testing::kTestJava, {}, dir.path() / "a-file" / "game"), "M", {}, {});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "Failed to create game dir: Not a directory (os error 20)");
  // Failed starts are told through the returned error alone: no watcher exists yet, so neither a
  // crash nor an end is sent.
  EXPECT_TRUE(recorder.events().empty());
}

}  // namespace
}  // namespace fenro
