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
// A watch ends when one of its paths no longer leads, inside the scope, to what it watched there
// (moved, replaced, deleted, or a folder above it moved or replaced by a link): one last event of
// kind "ended" with that path, and none after it (changes read together with that one are not told:
// they may name files outside the scope).  A folder below a recursive watch's path that is moved or
// deleted is no longer watched (its parent told the page of it).  unwatch still closes an ended watch.
inline constexpr std::string_view kFsWatchEvent = "fs-watch";

// Adds "watch" {paths: [text], options?: {recursive?: bool}} -> rid and "unwatch" {rid} -> null
// to the fs plugin.
void add_fs_watch_operations(OperationTable& table, const PluginEnv& env);

}  // namespace fenro
