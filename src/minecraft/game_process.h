#pragma once
// The game as a child process: its command line, its start in the game folder
// with both output streams captured, and the watcher that reports a crash to
// the page once the game has ended.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.h"
#include "src/core/events.h"
#include "src/minecraft/arguments.h"
#include "src/platform/process.h"

namespace fenro {

inline constexpr std::string_view kLaunchErrorEvent = "launch:error";
// Sent when a game this launcher started has ended, however it ended, with
// {"pid": <its process id, as "running" gave it>}: the page rests while a
// game runs and needs to hear of its end even when it exits cleanly.
inline constexpr std::string_view kLaunchExitEvent = "launch:exit";

// How much of the game's output the crash report and its log line quote (bytes of UTF-8 text).
inline constexpr std::size_t kCrashExcerptBytes = 500;
inline constexpr std::size_t kStderrLogBytes = 2000;

// How much of each stream is kept while the game runs: the start of the error
// output and the end of the standard output, far more than the excerpts need,
// so a game that writes for hours does not fill the launcher's memory.
inline constexpr std::size_t kKeptOutputBytes = 64 * 1024;

// "0xc0000005" for codes with the highest bit set (the system's crash codes), else decimal.
std::string exit_code_text(std::uint32_t code);
// "exit code: " + exit_code_text(code).
std::string exit_status_text(std::uint32_t code);

// The text from byte `start` to its end, `start` moved forward to the next
// character boundary; empty when `start` is at or past the end.
std::string tail_of_output(std::string_view text, std::size_t start);

// The text "launch:error" carries for a game that ended with a non-zero code:
// the head of the error output, else the tail of the standard output, else the
// code alone.  Both outputs are already text (invalid UTF-8 replaced).
std::string crash_text(std::uint32_t code, std::string_view stdout_text, std::string_view stderr_text);

// Program, JVM list, main class, game list, then the profile's extra game arguments.
std::vector<std::string> game_command_line(const LaunchOptions& options, std::string_view main_class,
                                           const std::vector<std::string>& jvm_arguments,
                                           const std::vector<std::string>& game_arguments);

// The "Launching: ..." log line, with every occurrence of `access_token` masked.
std::string launching_log_line(const LaunchOptions& options, std::string_view main_class,
                               const std::vector<std::string>& jvm_arguments,
                               const std::vector<std::string>& game_arguments);

struct StartedGame {
  // 0 when the system reports none.
  std::uint32_t pid = 0;
  ChildProcess process;
};

// Creates the game folder, logs the command line and starts the game there.
// Errors: "Failed to create game dir: {}", "Failed to launch Minecraft: {}".
Result<StartedGame> start_game(const LaunchOptions& options, std::string_view main_class,
                               const std::vector<std::string>& jvm_arguments,
                               const std::vector<std::string>& game_arguments);

// Waits for the game to end while reading its output; a non-zero end (a
// signal counts as one) is logged and sent as "launch:error".  Then, in every
// case, "launch:exit" follows.  Every occurrence of `secret` (the access
// token, which older versions print with their session) is masked in what it
// logs and sends; an empty one masks nothing.
void watch_game_exit(ChildProcess& game, const EventSink& events, std::string_view secret);

// The "launch:exit" payload: {"pid":<pid>}, a pid below 1 given as 0 like "running" gives it.
std::string launch_exit_json(int pid);

// The watchers of every game started by this launcher: each runs on a thread
// of its own that nobody waits for, except a caller of wait_idle.
class GameWatchers {
 public:
  GameWatchers();
  GameWatchers(const GameWatchers&) = delete;
  GameWatchers& operator=(const GameWatchers&) = delete;

  // Hands the game to a new watcher thread (watch_game_exit) and returns at once.
  void watch(ChildProcess game, EventSink events, std::string secret);

  // Blocks until every watcher started so far has ended.
  void wait_idle();

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
  };
  // Shared with the threads, so a watcher may outlive this object.
  std::shared_ptr<Shared> shared_;
};

}  // namespace fenro
