// The process plugin: the page asks the shell to end or restart the program.

#include <fmt/format.h>

#include "src/shell/plugin_operations.h"

namespace fenro {

Result<std::string> run_process_operation(const PluginEnv& env, const PluginCall& call, std::string_view op) {
  if (op == "exit") {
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
    if (!env.exit) return err(fmt::format("process {} is not available in this window", op));
    env.exit(status);
    return answer_value(nullptr);
  }
  if (op == "restart") {
    if (!env.restart) return err(fmt::format("process {} is not available in this window", op));
    env.restart();
    return answer_value(nullptr);
  }
  return err(not_found_text(op));
}

}  // namespace fenro
