// The process plugin: the page asks the shell to end or restart the program.

#include "src/shell/plugin_operations.h"

namespace fenro {

namespace {

// The code is checked before the hook, so a malformed code is reported as such even where exit is
// not available. A missing or null code means 0, and negative codes such as -1 go through the
// signed branch.
Result<std::string> exit_op(const PluginEnv& env, const PluginCall& call) {
  const json::Value* code = arg_member(call, "code");
  int status = 0;
  if (code == nullptr || code->is_null()) {
    status = 0;
  } else if (code->is_u64() && code->as_u64() <= INT32_MAX) {
    status = static_cast<int>(code->as_u64());
  } else if (code->is_i64() && code->as_i64() >= INT32_MIN) {
    status = static_cast<int>(code->as_i64());
  } else {
    return invalid_args(call.name, "code", "expected a whole number");
  }
  if (!env.exit) return err("process exit is not available in this window");
  // If the hook returns, the page still gets its null answer.
  env.exit(status);
  return answer_value(nullptr);
}

// Takes no arguments; as in `exit_op`, an unset hook is an error, because calling an empty
// std::function would throw.
Result<std::string> restart_op(const PluginEnv& env, const PluginCall&) {
  if (!env.restart) return err("process restart is not available in this window");
  env.restart();
  return answer_value(nullptr);
}

}  // namespace

void add_process_operations(OperationTable& table, const PluginEnv& env) {
  add_env_operations(table, env, "process", {{"exit", exit_op}, {"restart", restart_op}});
}

}  // namespace fenro
