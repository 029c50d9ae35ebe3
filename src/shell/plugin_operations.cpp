// The window-free plugins' operations, in one table.

#include "src/shell/plugin_operations.h"

#include <fmt/format.h>

#include "model/result_macros.h"
#include "src/shell/plugin_state.h"

namespace fenro {

// Wraps the operation in a check that runs on each call, so code added through here can use
// `env.state` without testing it for null. The lambda holds `env` by reference: a state or hook
// set after registration is seen by the next call.
void add_env_operation(OperationTable& table, const PluginEnv& env, std::string_view plugin,
                       std::string_view operation, EnvOperation code) {
  table.add_immediate(
      plugin, operation, [&env, code = std::move(code)](const PluginCall& call) -> Result<std::string> {
        if (!env.state)
          return err(fmt::format("Command {} failed: the shell keeps no plugin state", call.name));
        return code(env, call);
      });
}

void add_env_operations(OperationTable& table, const PluginEnv& env, std::string_view plugin,
                        std::initializer_list<std::pair<std::string_view, EnvOperation>> operations) {
  for (const auto& [operation, code] : operations) add_env_operation(table, env, plugin, operation, code);
}

// Fills the table plugin by plugin, then adds the one operation that belongs to no single plugin:
// closing a resource by its id.
void add_plugin_operations(OperationTable& table, const PluginEnv& env) {
  add_fs_operations(table, env);
  add_store_operations(table, env);
  add_path_operations(table, env);
  add_os_operations(table, env);
  add_app_operations(table, env);
  add_process_operations(table, env);
  add_image_operations(table, env);
  add_unavailable_operations(table, env);
  add_env_operation(table, env, "resources", "close",
                    [](const PluginEnv& env, const PluginCall& call) -> Result<std::string> {
                      // The id alone decides what is closed, whatever kind of resource it names.
                      // An unknown id, or one closed before, is passed on as an error.
                      ASSIGN_OR_RETURN(std::uint32_t rid, read_rid(call));
                      RETURN_IF_ERROR(env.state->close(rid));
                      return answer_value(nullptr);
                    });
}

}  // namespace fenro
