// The app plugin: the application's own name, version and identifier, and its event listeners.

#include <fmt/format.h>

#include "model/result_macros.h"
#include "src/shell/plugin_operations.h"
#include "src/shell/plugin_state.h"

namespace fenro {
namespace {

constexpr std::string_view kProductName = "FenroClient";

Result<std::string> register_listener(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(std::string event, read_arg<std::string>(call, "event"));
  ASSIGN_OR_RETURN(std::uint64_t channel, read_arg<std::uint64_t>(call, "handler"));
  env.state->add_listener(event, channel);
  return answer_value(nullptr);
}

Result<std::string> remove_listener(const PluginEnv& env, const PluginCall& call) {
  ASSIGN_OR_RETURN(std::string event, read_arg<std::string>(call, "event"));
  ASSIGN_OR_RETURN(std::uint64_t channel, read_arg<std::uint64_t>(call, "channelId"));
  if (!env.state->remove_listener(event, channel)) {
    return err(fmt::format("listener {} is not registered for event {}", channel, event));
  }
  return answer_value(nullptr);
}

}  // namespace

void add_app_operations(OperationTable& table, const PluginEnv& env) {
  auto add = [&](std::string_view op, EnvOperation code) { add_env_operation(table, env, "app", op, code); };
  add("name", [](const PluginEnv&, const PluginCall&) { return answer_value(kProductName); });
  // The shell is part of the program, so its version is the program's.
  add("version", [](const PluginEnv& env, const PluginCall&) { return answer_value(env.version); });
  add("shell_version", [](const PluginEnv& env, const PluginCall&) { return answer_value(env.version); });
  add("identifier", [](const PluginEnv& env, const PluginCall&) { return answer_value(env.identifier); });
  // The program runs from its build or install folder, never from a bundle.
  add("bundle_type", [](const PluginEnv&, const PluginCall&) { return answer_value(nullptr); });
  add("register_listener", register_listener);
  add("remove_listener", remove_listener);
}

}  // namespace fenro
