#pragma once
// The command dispatch: the page calls the back end by command name with one
// JSON object of arguments and waits for exactly one answer.  Each subsystem
// adds its own commands to a CommandTable; the Dispatcher runs every call as a
// task of its own and answers it once, with the compact JSON result or with
// an error text.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "model/command_answer.h"
#include "model/json.h"
#include "model/result.h"
#include "src/core/app_state.h"
#include "src/core/events.h"
#include "src/core/task_pool.h"

namespace fenro {

// The arguments as a binary message (the page may send raw bytes instead of an
// object); no argument can be read from it.
struct RawBytes {
  std::string bytes;
};
using CommandPayload = std::variant<json::Value, RawBytes>;

struct CommandCall {
  std::string name;
  CommandPayload payload;
  AnswerFn answer;
};

// Everything a command's code can reach.
struct CommandContext {
  std::string_view name;
  const CommandPayload& payload;
  AppState& state;
  const EventSink& events;
};

// A command's work: the compact JSON of its result, or its error text.
using CommandHandler = std::function<Result<std::string>(const CommandContext&)>;

// The 22 names the page may call.
inline constexpr std::array<std::string_view, 22> kCommandNames = {
    "check_for_updates",
    "create_profile",
    "delete_profile",
    "detect_java",
    "export_mrpack",
    "fetch_fabric_versions",
    "fetch_versions",
    "get_accounts",
    "get_instance_resources",
    "get_profiles",
    "get_settings",
    "import_mrpack",
    "launch_game",
    "ms_auth_complete",
    "ms_auth_poll",
    "ms_auth_start",
    "remove_account",
    "resolve_modrinth_version",
    "save_instance_resources",
    "set_active_account",
    "update_profile",
    "update_settings",
};

class CommandTable {
 public:
  // Sets the code of one of the 22 commands (replacing earlier code); false,
  // and nothing set, for any other name.
  bool add(std::string_view name, CommandHandler handler);

  // Position of the name among the 22 (exact, case-sensitive), or -1.
  static int index_of(std::string_view name);

  // The code registered for the name, or nullptr.
  const CommandHandler* find(std::string_view name) const;

 private:
  std::array<CommandHandler, kCommandNames.size()> handlers_;
};

// The JSON value under `key` of the call's argument object, or the reason
// why there is none (without the invalid-args frame).
Result<const json::Value*> argument_value(const CommandContext& call, std::string_view key);

// Reads the argument under `key` as T; the error is the full answer text.
template <class T>
Result<T> read_arg(const CommandContext& call, std::string_view key) {
  auto value = argument_value(call, key);
  if (!value) return invalid_args(call.name, key, value.error());
  auto read = json::from_value<T>(**value);
  if (!read) return invalid_args(call.name, key, read.error());
  return read;
}

inline Result<std::string> answer_null() { return std::string("null"); }

inline Result<std::string> answer_status(const Status& status) {
  if (!status) return err(status.error());
  return answer_null();
}

template <class T>
Result<std::string> answer_json(const T& value) {
  return json::to_compact(value);
}

class Dispatcher {
 public:
  Dispatcher(CommandTable table, AppState& state, EventSink events);
  // Waits for every call still running (each is answered first).
  ~Dispatcher() = default;

  // For one of the 22 names: starts the call as a task and returns true at
  // once; the task answers the call exactly once, also when the command's code
  // throws or no code was registered for the name.  Any other name: returns
  // false and leaves the answer to the caller (see not_found_text in model/command_answer.h).
  bool dispatch_command(CommandCall call);

  // Blocks until no call is running.
  void wait_idle() { pool_.wait_idle(); }

 private:
  CommandTable table_;
  AppState& state_;
  EventSink events_;
  TaskPool pool_;  // last: its workers stop before the members above go
};

}  // namespace fenro
