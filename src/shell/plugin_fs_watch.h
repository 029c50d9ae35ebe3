#pragma once
// fs watch and unwatch: file-system changes reported to the page as events.

#include <string>
#include <string_view>

#include "model/result.h"
#include "src/shell/plugin_args.h"
#include "src/shell/plugins.h"

namespace fenro {

// The event each watcher sends: payload {"rid": the watch's id, "kind": "create" | "remove" |
// "modify" | "attributes" | "rename-from" | "rename-to", "path": the changed path}; when the system
// dropped changes because too many came at once, one event of kind "overflow" with the path "".
inline constexpr std::string_view kFsWatchEvent = "fs-watch";

// Adds "watch" {paths: [text], options?: {recursive?: bool}} -> rid and "unwatch" {rid} -> null
// to the fs plugin.
void add_fs_watch_operations(OperationTable& table, const PluginEnv& env);

}  // namespace fenro
