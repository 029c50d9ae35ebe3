// The plugins whose granted operations cannot work here: http (no address is in its scope), tray and
// menu (GTK 3 on this desktop has neither a tray nor an application menu for the frameless window).

#include <fmt/format.h>

#include "config/permissions.h"
#include "src/shell/plugin_operations.h"

namespace fenro {
namespace {

// The grant table is the one list of the tray and menu operations that exist.
bool granted(std::string_view plugin, std::string_view op) {
  static const PermissionTable table = application_permissions();
  return table.allowed.contains(fmt::format("{}{}|{}", kPluginPrefix, plugin, op));
}

}  // namespace

Result<std::string> run_http_operation(const PluginCall& call, std::string_view op) {
  if (op == "fetch") {
    const json::Value* config = arg_member(call, "clientConfig");
    const json::Value* url =
        config != nullptr && config->is_object() ? config->find("url") : arg_member(call, "url");
    if (url == nullptr || !url->is_string()) {
      return invalid_args(call.name, "url", "command " + call.name + " missing required key url");
    }
    return err(fmt::format("url not allowed on the configured scope: {}", url->as_string()));
  }
  if (op == "fetch_send" || op == "fetch_read_body" || op == "fetch_cancel" || op == "fetch_cancel_body") {
    auto rid = read_rid(call);
    if (!rid) return std::move(rid).take_error();
    return err(fmt::format(
        "request {} not found: no request can be started, every address is outside the configured scope",
        *rid));
  }
  return err(not_found_text(op));
}

Result<std::string> run_tray_operation(std::string_view op) {
  if (!granted("tray", op)) return err(not_found_text(op));
  return err(
      "tray icons are not available on this desktop: GTK 3 has no system tray that the shell can put an "
      "icon in");
}

Result<std::string> run_menu_operation(std::string_view op) {
  if (!granted("menu", op)) return err(not_found_text(op));
  return err(
      "menus are not available on this desktop: the window is frameless with no menu bar and GTK 3 has no "
      "application menu");
}

}  // namespace fenro
