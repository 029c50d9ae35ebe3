#include "src/shell/call_router.h"

#include <array>

namespace fenro {

bool served_by_shell(std::string_view plugin) {
  static constexpr std::array<std::string_view, 5> plugins = {"window", "webview", "dialog", "shell",
                                                              "event"};
  for (std::string_view served : plugins) {
    if (served == plugin) return true;
  }
  return false;
}

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

void route_call(const PermissionTable& permissions, const CallOrigin& origin, const std::string& name,
                const json::Value& args, const CallHandlers& handlers, const CallReply& reply) {
  if (!is_plugin_call(name)) {
    if (handlers.command) {
      handlers.command(name, args, reply);
    } else {
      reply({false, command_not_found(name)});
    }
    return;
  }
  if (Status allowed = check_plugin_call(permissions, name, origin); !allowed) {
    reply({false, allowed.error()});
    return;
  }
  PluginCallName call;
  if (!split_plugin_call(name, call)) {  // a granted name always has its "|"
    reply({false, command_not_found(name)});
    return;
  }
  if (served_by_shell(call.plugin)) {
    if (handlers.shell_operation && handlers.shell_operation(call.plugin, call.operation, args, reply))
      return;
    reply({false, command_not_found(call.operation)});
    return;
  }
  if (!handlers.plugin_operation) {
    reply({false, command_not_found(call.operation)});
    return;
  }
  Result<std::string> result = handlers.plugin_operation(call.plugin, call.operation, args);
  if (result) {
    reply({true, std::move(result).value()});
  } else {
    reply({false, result.error()});
  }
}

void answer(const CallReply& reply, const json::Value& value) { reply({true, json::to_compact(value)}); }

}  // namespace fenro
