#pragma once
// The back end without a window: start-up on a data folder, then calls by
// command name with JSON argument text.  The window drives the same object;
// tests drive it directly with fakes for the outside world.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "src/core/app_state.h"
#include "src/core/dispatch.h"
#include "src/core/events.h"
#include "src/core/setup.h"

namespace fenro {

struct BackendOptions {
  // Empty: the platform's default data folder.
  std::filesystem::path data_dir;
  // Null: the desktop's Secret Service.
  std::shared_ptr<CredentialStore> credentials;
  IdSource ids;
  Endpoints endpoints;
  // Where "auth-progress", "launch:progress" and "launch:error" go; null drops them.
  EventSink events;
  // Empty: log lines go to standard output only.
  std::filesystem::path log_dir;
  // The data folder's lock when the caller holds it already; null: the back end takes it.
  std::shared_ptr<FolderLock> folder_lock;
  // Commands of the other subsystems (sign-in, launch, ...), added after the core's own.
  std::vector<std::function<void(CommandTable&)>> registrars;
};

class Backend {
 public:
  // Runs start-up (nothing is written) and registers the commands.
  explicit Backend(BackendOptions options);
  // Ends every transfer still running (its call answers with the
  // "cancelled" text) and waits for the calls; each of them is answered first.
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // Starts the call and returns at once.  `answer` runs exactly once: on a
  // worker thread for one of the 22 commands, or right here with
  // "Command {} not found" for any other name.  `args_json` is the argument
  // object's JSON text (an empty text counts as {}).
  void call_async(std::string name, std::string_view args_json, AnswerFn answer);

  // The same with the arguments sent as raw bytes instead of a JSON object.
  void call_bytes_async(std::string name, std::string bytes, AnswerFn answer);

  // The same with the argument object already read (the window's calls).
  void call_value_async(std::string name, json::Value args, AnswerFn answer);

  // call_async and wait for the answer.
  CommandAnswer call(std::string name, std::string_view args_json = "{}");

  // Blocks until no call is running.
  void wait_idle();

  AppState& state() { return *state_; }

 private:
  void start(CommandCall call);

  std::unique_ptr<AppState> state_;
  std::unique_ptr<Dispatcher> dispatcher_;  // after state_: stops before the state goes
};

}  // namespace fenro
