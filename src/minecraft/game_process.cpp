/*
 * Builds the game's command line, starts the process and turns its end into log lines and launcher
 * events. start_game makes the game folder, logs the command and spawns the child;
 * GameWatchers::watch takes such a child and waits for it on a detached thread. When the game
 * ends, a crash is reported first and the exit event follows. The access token is masked in the
 * logged command, and the watcher masks its secret in the crash output. A running count under a
 * mutex lets wait_idle block until the last watch is over.
 */
#include "src/minecraft/game_process.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "model/json.h"
#include "model/utf8.h"
#include "src/auth/redact.h"
#include "src/platform/io_error.h"
#include "src/platform/log.h"

namespace fenro {

namespace {

// In UTF-8 such a byte starts with the bits 10: 0xA9 & 0xC0 is 0x80, while a letter such as 0x61
// gives 0x40.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string joined(const std::vector<std::string>& parts) { return fmt::format("{}", fmt::join(parts, " ")); }

// Every occurrence of `secret` in `text` replaced by the mask; an empty secret masks nothing.
std::string masked(std::string text, std::string_view secret) {
  // find matches an empty string at any position, so without this return the loop would insert
  // masks for ever.
  if (secret.empty()) return text;
  std::size_t at = 0;
  while ((at = text.find(secret, at)) != std::string::npos) {
    text.replace(at, secret.size(), kSecretMask);
    // Going on behind the mask keeps the loop from searching its own insertions.
    at += kSecretMask.size();
  }
  return text;
}

}  // namespace

std::string exit_code_text(std::uint32_t code) {
  // A negative exit code arrives here with its top bit set: -1 becomes "0xffffffff", while 1 stays
  // "1".
  if (code & 0x80000000u) return fmt::format("0x{:x}", code);
  return fmt::format("{}", code);
}

std::string exit_status_text(std::uint32_t code) { return "exit code: " + exit_code_text(code); }

// Moves on to the next character start, so the result may be shorter than asked: in the bytes 61
// C3 A9, start 2 falls inside the second character and gives an empty string.
std::string tail_of_output(std::string_view text, std::size_t start) {
  if (start >= text.size()) return {};
  while (start < text.size() && is_continuation_byte(text[start])) ++start;
  return std::string(text.substr(start));
}

// stderr wins when there is any and is shown from its beginning; stdout is shown from its end.
std::string crash_text(std::uint32_t code, std::string_view stdout_text, std::string_view stderr_text) {
  if (!stderr_text.empty()) {
    return fmt::format("Minecraft crashed ({}): {}", exit_status_text(code),
                       preview_body_prefix(stderr_text, kCrashExcerptBytes));
  }
  if (!stdout_text.empty()) {
    // The size is unsigned, so subtracting from a shorter text would wrap round.
    const std::size_t start =
        stdout_text.size() > kCrashExcerptBytes ? stdout_text.size() - kCrashExcerptBytes : 0;
    return fmt::format("Minecraft crashed ({}): {}", exit_status_text(code),
                       tail_of_output(stdout_text, start));
  }
  return "Minecraft crashed with exit code: " + exit_code_text(code);
}

std::vector<std::string> game_command_line(const LaunchOptions& options, std::string_view main_class,
                                           const std::vector<std::string>& jvm_arguments,
                                           const std::vector<std::string>& game_arguments) {
  // Java takes what stands before the main class as its own options and passes what follows to the
  // game, so this order is fixed.
  std::vector<std::string> argv;
  argv.reserve(2 + jvm_arguments.size() + game_arguments.size() + options.game_args.size());
  argv.push_back(options.java_path);
  argv.insert(argv.end(), jvm_arguments.begin(), jvm_arguments.end());
  argv.emplace_back(main_class);
  argv.insert(argv.end(), game_arguments.begin(), game_arguments.end());
  for (const std::string& extra : options.game_args) {
    // An empty extra would reach the game as an argument of its own.
    if (!extra.empty()) argv.push_back(extra);
  }
  return argv;
}

std::string launching_log_line(const LaunchOptions& options, std::string_view main_class,
                               const std::vector<std::string>& jvm_arguments,
                               const std::vector<std::string>& game_arguments) {
  // The whole line is masked, not only the game list: the token must not reach
  // the log whichever argument happens to carry it.
  return masked(fmt::format("Launching: {} {} {} {}", options.java_path, joined(jvm_arguments), main_class,
                            joined(game_arguments)),
                options.access_token);
}

Result<StartedGame> start_game(const LaunchOptions& options, std::string_view main_class,
                               const std::vector<std::string>& jvm_arguments,
                               const std::vector<std::string>& game_arguments) {
  std::error_code ec;
  // The folder is the child's working directory, so it is made before the spawn; one that exists
  // already is no error.
  std::filesystem::create_directories(options.game_dir, ec);
  if (ec) return err("Failed to create game dir: " + io_error_text(ec.value()));

  ProcessSpec spec;
  spec.argv = game_command_line(options, main_class, jvm_arguments, game_arguments);
  spec.cwd = options.game_dir;
  spec.stdout_tail_limit = kKeptOutputBytes;
  spec.stderr_head_limit = kKeptOutputBytes;

  logger("launcher")->info("{}", launching_log_line(options, main_class, jvm_arguments, game_arguments));
  Result<ChildProcess> child = spawn_process(spec);
  if (!child) return err("Failed to launch Minecraft: " + child.error());
  const int pid = child->pid();
  return StartedGame{pid > 0 ? static_cast<std::uint32_t>(pid) : 0u, std::move(child).value()};
}

namespace {

// Waits for the game and reports a crash.
void report_game_end(ChildProcess& game, const EventSink& events, std::string_view secret) {
  const auto log = logger("launcher");
  Result<ProcessExit> exit = game.wait_checked();
  if (!exit) {
    log->error("Failed to wait for Minecraft: {}", exit.error());
    return;
  }
  if (exit->exit_code == 0) {
    log->info("Minecraft exited normally");
    return;
  }
  const auto code = static_cast<std::uint32_t>(exit->exit_code);
  // Masked whole, before any cut: a cut could otherwise leave part of the token.
  const std::string stdout_text = masked(utf8_lossy(exit->stdout_tail), secret);
  const std::string stderr_text = masked(utf8_lossy(exit->stderr_head), secret);
  log->error("Minecraft exited with: {}", exit_status_text(code));
  if (!stderr_text.empty()) log->error("stderr: {}", preview_body_prefix(stderr_text, kStderrLogBytes));
  emit_event(events, kLaunchErrorEvent,
             json::to_compact(json::Value(crash_text(code, stdout_text, stderr_text))));
}

}  // namespace

std::string launch_exit_json(int pid) {
  // A negative pid would turn into a huge unsigned number, so it is written as 0.
  return json::to_compact(json::Value(json::Object{{"pid", json::Value(std::uint64_t(pid > 0 ? pid : 0))}}));
}

void watch_game_exit(ChildProcess& game, const EventSink& events, std::string_view secret) {
  report_game_end(game, events, secret);
  // A failed wait ends the watch too: the launcher no longer knows of the game.
  emit_event(events, kLaunchExitEvent, launch_exit_json(game.pid()));
}

// Held by shared_ptr because the watching threads are detached and may outlive this object.
GameWatchers::GameWatchers() : shared_(std::make_shared<Shared>()) {}

void GameWatchers::watch(ChildProcess game, EventSink events, std::string secret) {
  std::shared_ptr<Shared> shared = shared_;
  {
    std::lock_guard lock(shared->mutex);
    // Counted before the thread starts, so a wait_idle right after watch cannot see 0 too early.
    ++shared->running;
  }
  auto finished = [shared] {
    std::lock_guard lock(shared->mutex);
    --shared->running;
    shared->idle.notify_all();
  };
  try {
    // `finished` is copied, not moved, as the handler below needs it when no thread can be
    // created; without that call wait_idle would not return.
    std::thread([game = std::move(game), events = std::move(events), secret = std::move(secret),
                 finished]() mutable {
      watch_game_exit(game, events, secret);
      finished();
    }).detach();
  } catch (const std::system_error& e) {
    logger("launcher")->error("Failed to wait for Minecraft: {}", e.what());
    finished();
  }
}

void GameWatchers::wait_idle() {
  std::unique_lock lock(shared_->mutex);
  shared_->idle.wait(lock, [&] { return shared_->running == 0; });
}

}  // namespace fenro
