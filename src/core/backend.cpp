/*
 * Builds the back end from its options and funnels the ways of calling a command into one. JSON
 * text is parsed and then joins the path for ready values; that path and the raw bytes path both
 * end in start(), which hands the call to the Dispatcher and answers by itself when the name is
 * refused.
 */
#include "src/core/backend.h"

#include <atomic>
#include <future>

#include "src/core/core_commands.h"

namespace fenro {

Backend::Backend(BackendOptions options) {
  SetupOptions setup;
  setup.data_dir = std::move(options.data_dir);
  setup.credentials = std::move(options.credentials);
  setup.ids = std::move(options.ids);
  setup.endpoints = std::move(options.endpoints);
  // Every transfer of every command watches this flag, so shutting down never waits on a server.
  setup.endpoints.limits.stop = std::make_shared<std::atomic<bool>>(false);
  setup.log_dir = std::move(options.log_dir);
  setup.folder_lock = std::move(options.folder_lock);
  state_ = setup_application(std::move(setup));

  CommandTable table;
  register_core_commands(table);
  // These run after the core's own, and add() replaces earlier code, so a registrar can take over
  // a core command.
  for (const auto& registrar : options.registrars) registrar(table);
  dispatcher_ = std::make_unique<Dispatcher>(std::move(table), *state_, std::move(options.events));
}

Backend::~Backend() {
  // The flag must go up before the reset, which waits for running calls and would otherwise last
  // as long as their transfers.
  state_->endpoints.limits.stop->store(true);
  dispatcher_.reset();
}

void Backend::start(CommandCall call) {
  // Both are copied first, because the call is moved away even when dispatch_command returns
  // false.
  std::string name = call.name;
  AnswerFn answer = call.answer;
  if (!dispatcher_->dispatch_command(std::move(call))) {
    if (answer) answer({false, not_found_text(name)});
  }
}

void Backend::call_async(std::string name, std::string_view args_json, AnswerFn answer) {
  json::Value args = json::Object{};
  if (!args_json.empty()) {
    auto parsed = json::parse(args_json);
    if (!parsed) {
      // The page always sends an object; anything unreadable is refused before dispatch.
      if (answer) answer({false, "invalid JSON arguments for command " + name + ": " + parsed.error()});
      return;
    }
    args = std::move(parsed).value();
  }
  call_value_async(std::move(name), std::move(args), std::move(answer));
}

void Backend::call_value_async(std::string name, json::Value args, AnswerFn answer) {
  start(CommandCall{std::move(name), std::move(args), std::move(answer)});
}

void Backend::call_bytes_async(std::string name, std::string bytes, AnswerFn answer) {
  start(CommandCall{std::move(name), RawBytes{std::move(bytes)}, std::move(answer)});
}

CommandAnswer Backend::call(std::string name, std::string_view args_json) {
  // The callback gets copied on its way through start() and a promise cannot be, hence the shared
  // pointer.
  auto promise = std::make_shared<std::promise<CommandAnswer>>();
  auto answered = promise->get_future();
  call_async(std::move(name), args_json,
             [promise](CommandAnswer answer) { promise->set_value(std::move(answer)); });
  return answered.get();
}

void Backend::wait_idle() { dispatcher_->wait_idle(); }

}  // namespace fenro
