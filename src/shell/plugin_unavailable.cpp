// The plugins whose granted operations cannot work here: http (no address is in its scope), tray and
// menu (GTK 3 on this desktop has neither a tray nor an application menu for the frameless window).

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "src/shell/plugin_operations.h"

namespace fenro {
namespace {

constexpr std::array<std::string_view, 11> kTrayOperations = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
    "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};

constexpr std::array<std::string_view, 22> kMenuOperations = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
    "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
    "set_enabled", "set_icon", "set_text", "text"};

template <std::size_t N>
bool has(const std::array<std::string_view, N>& names, std::string_view op) {
  return std::find(names.begin(), names.end(), op) != names.end();
}

}  // namespace

Result<std::string> run_http_operation(const PluginCall& call, std::string_view op) {
  if (op == "fetch") {
    const json::Value* config = arg_member(call, "clientConfig");
    const json::Value* url = config != nullptr && config->is_object() ? config->find("url") : arg_member(call, "url");
    if (url == nullptr || !url->is_string()) {
      return invalid_args(call.name, "url", "command " + call.name + " missing required key url");
    }
    return err(fmt::format("url not allowed on the configured scope: {}", url->as_string()));
  }
  if (op == "fetch_send" || op == "fetch_read_body" || op == "fetch_cancel" || op == "fetch_cancel_body") {
    auto rid = read_rid(call);
    if (!rid) return std::move(rid).take_error();
    return err(fmt::format(
        "request {} not found: no request can be started, every address is outside the configured scope", *rid));
  }
  return err(not_found_text(op));
}

Result<std::string> run_tray_operation(std::string_view op) {
  if (!has(kTrayOperations, op)) return err(not_found_text(op));
  return err("tray icons are not available on this desktop: GTK 3 has no system tray that the shell can put an "
             "icon in");
}

Result<std::string> run_menu_operation(std::string_view op) {
  if (!has(kMenuOperations, op)) return err(not_found_text(op));
  return err("menus are not available on this desktop: the window is frameless with no menu bar and GTK 3 has no "
             "application menu");
}

}  // namespace fenro
