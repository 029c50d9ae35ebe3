#pragma once
// Each window-free plugin adds its operations to the table; plugins.h describes every
// operation's arguments and answers.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "model/result.h"
#include "src/shell/operation_table.h"
#include "src/shell/plugin_args.h"
#include "src/shell/plugins.h"

namespace fenro {

// The code of one operation of a window-free plugin: reads the environment and the call.
using EnvOperation = std::function<Result<std::string>(const PluginEnv& env, const PluginCall& call)>;

// Adds the operation; it answers at once, and refuses every call while the environment keeps
// no plugin state ("Command {name} failed: the shell keeps no plugin state").  `env` must
// outlive the table.
void add_env_operation(OperationTable& table, const PluginEnv& env, std::string_view plugin,
                       std::string_view operation, EnvOperation code);
// The same for several operations of one plugin, each named with its code.
void add_env_operations(OperationTable& table, const PluginEnv& env, std::string_view plugin,
                        std::initializer_list<std::pair<std::string_view, EnvOperation>> operations);

void add_fs_operations(OperationTable& table, const PluginEnv& env);
void add_store_operations(OperationTable& table, const PluginEnv& env);
void add_path_operations(OperationTable& table, const PluginEnv& env);
void add_os_operations(OperationTable& table, const PluginEnv& env);
void add_app_operations(OperationTable& table, const PluginEnv& env);
void add_process_operations(OperationTable& table, const PluginEnv& env);
void add_image_operations(OperationTable& table, const PluginEnv& env);
// http, tray and menu: the operations that cannot work here, with their reasons.
void add_unavailable_operations(OperationTable& table, const PluginEnv& env);

}  // namespace fenro
