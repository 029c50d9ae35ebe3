// run_plugin_operation: hands a call to its plugin. Nothing a plugin does may throw past the shell.

#include <exception>

#include <fmt/format.h>

#include "src/platform/log.h"
#include "src/shell/plugin_operations.h"
#include "src/shell/plugin_state.h"

namespace fenro {
namespace {

// Picks the plugin's own run function by name and passes its answer or error back unchanged;
// run_plugin_operation builds the call, checks the state and catches what is thrown. Closing a
// resource is handled right here, since it needs nothing but the shared state. An unknown plugin,
// or any other operation of "resources", ends in the not-found text.
Result<std::string> route(const PluginEnv& env, std::string_view plugin, std::string_view op, const PluginCall& call) {
  if (plugin == "fs") return run_fs_operation(env, call, op);
  if (plugin == "store") return run_store_operation(env, call, op);
  if (plugin == "path") return run_path_operation(env, call, op);
  if (plugin == "os") return run_os_operation(call, op);
  if (plugin == "app") return run_app_operation(env, call, op);
  if (plugin == "process") return run_process_operation(env, call, op);
  if (plugin == "image") return run_image_operation(env, call, op);
  if (plugin == "http") return run_http_operation(call, op);
  if (plugin == "tray") return run_tray_operation(op);
  if (plugin == "menu") return run_menu_operation(op);
  if (plugin == "resources" && op == "close") {
    auto rid = read_rid(call);
    if (!rid) return std::move(rid).take_error();
    Status closed = env.state->close(*rid);
    if (!closed) return std::move(closed).take_error();
    return answer_value(nullptr);
  }
  return err(not_found_text(op));
}

}  // namespace

Result<std::string> run_plugin_operation(const PluginEnv& env, std::string_view plugin, std::string_view operation,
                                         const json::Value& args) {
  PluginCall call{fmt::format("plugin:{}|{}", plugin, operation), args};
  try {
    // Must come before route, which uses env.state without a check when it closes a resource.
    if (!env.state) return err(fmt::format("Command {} failed: the shell keeps no plugin state", call.name));
    return route(env, plugin, operation, call);
  } catch (const std::exception& e) {
    // The page gets an ordinary error that names the call, e.g. "plugin:fs|open", and the log
    // keeps the same text.
    logger("shell")->error("plugin operation {} failed unexpectedly: {}", call.name, e.what());
    return err(fmt::format("Command {} failed unexpectedly: {}", call.name, e.what()));
  }
}

}  // namespace fenro
