// The plugins whose granted operations cannot work here: http (no address is in its scope), tray and
// menu (GTK 3 on this desktop has neither a tray nor an application menu for the frameless window).

#include <fmt/format.h>

#include "config/permissions.h"
#include "model/result_macros.h"
#include "src/shell/plugin_operations.h"

namespace fenro {
namespace {

Result<std::string> fetch_op(const PluginEnv&, const PluginCall& call) {
  const json::Value* config = arg_member(call, "clientConfig");
  const json::Value* url =
      config != nullptr && config->is_object() ? config->find("url") : arg_member(call, "url");
  if (url == nullptr || !url->is_string()) {
    return invalid_args(call.name, "url", "command " + call.name + " missing required key url");
  }
  return err(fmt::format("url not allowed on the configured scope: {}", url->as_string()));
}

Result<std::string> request_op(const PluginEnv&, const PluginCall& call) {
  ASSIGN_OR_RETURN(std::uint32_t rid, read_rid(call));
  return err(fmt::format(
      "request {} not found: no request can be started, every address is outside the configured scope", rid));
}

// Every operation the permission table grants the plugin answers `reason`: the grant table is
// the one list of the tray and menu operations that exist.
void add_granted_as_unavailable(OperationTable& table, const PluginEnv& env, std::string_view plugin,
                                std::string_view reason) {
  const std::string prefix = fmt::format("{}{}|", kPluginPrefix, plugin);
  for (const auto& [name, grants] : application_permissions().allowed) {
    if (!name.starts_with(prefix)) continue;
    add_env_operation(table, env, plugin, std::string_view(name).substr(prefix.size()),
                      [text = std::string(reason)](
                          const PluginEnv&, const PluginCall&) -> Result<std::string> { return err(text); });
  }
}

}  // namespace

void add_unavailable_operations(OperationTable& table, const PluginEnv& env) {
  add_env_operation(table, env, "http", "fetch", fetch_op);
  for (std::string_view op : {"fetch_send", "fetch_read_body", "fetch_cancel", "fetch_cancel_body"}) {
    add_env_operation(table, env, "http", op, request_op);
  }
  add_granted_as_unavailable(
      table, env, "tray",
      "tray icons are not available on this desktop: GTK 3 has no system tray that the shell can put an icon "
      "in");
  add_granted_as_unavailable(
      table, env, "menu",
      "menus are not available on this desktop: the window is frameless with no menu bar and GTK 3 has no "
      "application menu");
}

}  // namespace fenro
