/*
 * Builds the table of plugin operations the main window may call, and checks calls against it.
 * application_permissions joins the compiled-in plugin and operation names into full names, stores
 * one grant under each, and adds the path scope for "fs". check_plugin_call looks the full name up
 * among the denials and the grants, and each grant found is compared with the call's origin
 * through label_matches. The scopes travel with the table but take no part in this check.
 */
#include "config/permissions.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace fenro {

namespace {

// Neither member owns its data: the view points at a string literal and the list at a backing
// array that lives as long as the entry it initialises. Copying an entry does not copy its
// operations, so a copy must not outlive the table.
struct PluginGrants {
  std::string_view plugin;
  std::initializer_list<std::string_view> operations;
};

// The operations granted to the main window, by plugin.
const std::array<PluginGrants, 16>& main_window_grants() {
  // Static, so the reference handed out and the lists behind it stay valid for the rest of the
  // program. The size is part of the type: one more plugin needs 16 raised here and in the return
  // type.
  static const std::array<PluginGrants, 16> grants = {{
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
        "version"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs",
       {"copy_file",
        "create",
        "exists",
        "fstat",
        "ftruncate",
        "lstat",
        "mkdir",
        "open",
        "read",
        "read_dir",
        "read_file",
        "read_text_file",
        "read_text_file_lines",
        "read_text_file_lines_next",
        "remove",
        "rename",
        "seek",
        "stat",
        "truncate",
        "unwatch",
        "watch",
        "write",
        "write_file",
        "write_text_file"}},
      {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"store",
       {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset",
        "save", "set", "values"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "close",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "start_dragging",
        "theme",
        "title",
        "toggle_maximize"}},
  }};
  return grants;
}

bool grant_admits(const Grant& grant, const CallOrigin& origin) {
  if (grant.local_only && !origin.local) return false;
  // One match in either list is enough, so a grant with two empty lists admits no call.
  for (const std::string& pattern : grant.window_patterns) {
    if (label_matches(pattern, origin.window_label)) return true;
  }
  for (const std::string& pattern : grant.webview_patterns) {
    if (label_matches(pattern, origin.webview_label)) return true;
  }
  return false;
}

bool any_admits(const std::map<std::string, std::vector<Grant>, std::less<>>& grants, std::string_view name,
                const CallOrigin& origin) {
  // std::less<> in the map's type lets it be searched by a string_view without building a
  // std::string.
  auto found = grants.find(name);
  // An unknown name admits nothing: for the denials that means no objection, for the grants a
  // refusal.
  if (found == grants.end()) return false;
  for (const Grant& grant : found->second) {
    if (grant_admits(grant, origin)) return true;
  }
  return false;
}

// Built by emplace rather than from a braced list: g++ 12 at -O2 takes the list's temporary
// pair for an uninitialised variant and warns about it.
json::Value path_scope(std::string_view path) {
  json::Object scope;
  scope.emplace("path", path);
  return scope;
}

}  // namespace

bool is_plugin_call(std::string_view name) { return name.starts_with(kPluginPrefix); }

bool split_plugin_call(std::string_view name, PluginCallName& out) {
  if (!is_plugin_call(name)) return false;
  std::string_view rest = name.substr(kPluginPrefix.size());
  // For "plugin:a|b|c" the rest is "a|b|c" and the bar is at 1, which gives "a" and "b|c".
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return false;
  // Both parts are views into `name`, so its characters must outlive `out`. When the function
  // returns false, `out` keeps its earlier values.
  out.plugin = rest.substr(0, bar);
  out.operation = rest.substr(bar + 1);
  return true;
}

PermissionTable application_permissions() {
  PermissionTable table;
  // The empty third list means that the web view's label can never admit a call under this grant.
  const Grant main_window{true, {"main"}, {}};
  for (const PluginGrants& plugin : main_window_grants()) {
    for (std::string_view operation : plugin.operations) {
      // The key must equal the caller's name character for character, as the check does not split
      // or normalise it.
      std::string name =
          std::string(kPluginPrefix) + std::string(plugin.plugin) + "|" + std::string(operation);
      table.allowed[name].push_back(main_window);
    }
  }
  ScopeLists fs;
  for (std::string_view path : {"$APPDATA", "$APPDATA/**"}) fs.allow.push_back(path_scope(path));
  table.global_scopes.emplace("fs", std::move(fs));
  table.check_application_commands = false;
  return table;
}

// `star` is the place of the last "*" and `mark` the label position up to which its run reaches.
// With "*in" against "main" the run grows over "m" and "a", then "i" and "n" match and both
// strings end together.
bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob with one backtrack point: enough for "*" runs.
  std::size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    // Tested before the literal comparison, so a "*" in the pattern is a wildcard even where the
    // label holds a "*" too.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // Mismatch after a star: let its run take one more character and retry the pattern just
      // behind it.
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The label is used up, so anything left but stars is unmatched, as the "n" of "main" against
  // "mai".
  return p == pattern.size();
}

Status check_plugin_call(const PermissionTable& table, std::string_view name, const CallOrigin& origin) {
  // A denial counts only if it admits this same origin; one written for another window leaves the
  // grant in force.
  if (!any_admits(table.denied, name, origin) && any_admits(table.allowed, name, origin)) return {};
  return err("Command " + std::string(name) + " not allowed by ACL");
}

}  // namespace fenro
