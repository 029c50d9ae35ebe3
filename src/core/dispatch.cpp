/*
 * Keeps each handler at its name's position in the fixed list and runs each accepted call as a
 * pool task. A name outside the list is refused before a task starts, while a listed name without
 * code gets its error from the task. Handlers look up their arguments with argument_value, mostly
 * through read_arg.
 */
#include "src/core/dispatch.h"

#include <fmt/format.h>

#include <exception>

#include "src/platform/log.h"

namespace fenro {

int CommandTable::index_of(std::string_view name) {
  for (std::size_t i = 0; i < kCommandNames.size(); ++i) {
    if (kCommandNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

bool CommandTable::add(std::string_view name, CommandHandler handler) {
  int index = index_of(name);
  if (index < 0) return false;
  handlers_[static_cast<std::size_t>(index)] = std::move(handler);
  return true;
}

const CommandHandler* CommandTable::find(std::string_view name) const {
  int index = index_of(name);
  // An empty slot counts as not registered, so callers never get a pointer to a function that
  // cannot be called.
  if (index < 0 || !handlers_[static_cast<std::size_t>(index)]) return nullptr;
  return &handlers_[static_cast<std::size_t>(index)];
}

Result<const json::Value*> argument_value(const CommandContext& call, std::string_view key) {
  if (std::holds_alternative<RawBytes>(call.payload)) {
    return err(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                           call.name, key));
  }
  const json::Value* member = std::get<json::Value>(call.payload).find(key);
  // Only an absent key ends here; a key holding null is returned, and read_arg decides whether
  // null fits the type.
  if (member == nullptr) return err(fmt::format("command {} missing required key {}", call.name, key));
  return member;
}

Dispatcher::Dispatcher(CommandTable table, AppState& state, EventSink events)
    : table_(std::move(table)), state_(state), events_(std::move(events)) {}

namespace {

CommandAnswer run_command(const CommandHandler* handler, const CommandContext& context) {
  if (handler == nullptr) {
    return {false, fmt::format("Command {} is not available", context.name)};
  }
  // An exception must not leave the task, or the call would go unanswered.
  try {
    Result<std::string> result = (*handler)(context);
    if (result) return {true, std::move(result).value()};
    return {false, result.error()};
  } catch (const std::exception& e) {
    logger("dispatch")->error("command {} failed unexpectedly: {}", context.name, e.what());
    return {false, fmt::format("Command {} failed unexpectedly: {}", context.name, e.what())};
  } catch (...) {
    logger("dispatch")->error("command {} failed unexpectedly", context.name);
    return {false, fmt::format("Command {} failed unexpectedly", context.name)};
  }
}

}  // namespace

bool Dispatcher::dispatch_command(CommandCall call) {
  if (CommandTable::index_of(call.name) < 0) return false;
  const CommandHandler* handler = table_.find(call.name);
  // The task owns the call because the context holds only references into it. The handler pointer
  // stays good since table_ does not change after construction and outlives the pool.
  pool_.submit([this, handler, call = std::move(call)]() mutable {
    CommandContext context{call.name, call.payload, state_, events_};
    CommandAnswer answer = run_command(handler, context);
    if (call.answer) call.answer(std::move(answer));
  });
  return true;
}

}  // namespace fenro
