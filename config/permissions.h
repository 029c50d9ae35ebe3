#pragma once
// The page's permissions: which shell and plugin operations ("plugin:<plugin>|<operation>")
// the main window may call, and the file-system plugin's scope.  The table is fixed when the
// program is built; the application's own commands (no "plugin:" prefix) are never looked up.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "model/result.h"

namespace fenro {

// Where a call comes from.  `local` is true for the page served from the embedded assets.
struct CallOrigin {
  bool local = true;
  std::string window_label = "main";
  std::string webview_label = "main";
};

// One grant of an operation: the call passes when it is local (or the grant allows remote
// callers) and one window pattern matches the window's label or one web view pattern matches
// the web view's label.  Patterns are labels where "*" matches any run of characters.
struct Grant {
  bool local_only = true;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
};

// Allowed and denied scope entries of one plugin (JSON objects such as {"path": "$APPDATA/**"}).
struct ScopeLists {
  std::vector<json::Value> allow;
  std::vector<json::Value> deny;
};

struct PermissionTable {
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;  // full operation name -> grants
  std::map<std::string, std::vector<Grant>, std::less<>> denied;   // a matching denial wins
  std::map<std::string, ScopeLists, std::less<>> global_scopes;    // plugin name -> scope
  bool check_application_commands = false;
};

// The plugin and operation of a "plugin:<plugin>|<operation>" name (split at the first "|").
struct PluginCallName {
  std::string_view plugin;
  std::string_view operation;
};

inline constexpr std::string_view kPluginPrefix = "plugin:";

// True for names that start with "plugin:".
bool is_plugin_call(std::string_view name);

// The parts of a plugin call's name; false when there is no "|" after the prefix.
bool split_plugin_call(std::string_view name, PluginCallName& out);

// The application's grants: the 150 operations of the main window and the "fs" scope
// ($APPDATA and everything below it).
PermissionTable application_permissions();

// Whether the label matches the pattern ("*" matches any run of characters).
bool label_matches(std::string_view pattern, std::string_view label);

// The check of one page call whose name starts with "plugin:".  Passes (ok) when a grant of
// the full name admits the origin and no denial does; else
// "Command {} not allowed by ACL" with the full name.
Status check_plugin_call(const PermissionTable& table, std::string_view name, const CallOrigin& origin);

}  // namespace fenro
